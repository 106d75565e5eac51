'use strict';
// The items of the development server: each base name with its picture number,
// its kind and what its picture is drawn from. The client finds a picture through
// its packaged world tables (ITEM_IMAGES: base name to number; a mythic piece,
// "<epithet> <piece>", shares the picture of the base name MYTHIC_PIECE_ICON
// names), so data/world_tables.json lists exactly these; a test keeps the two
// in step.

// [number, base name, item_type, picture kind, main colour]
const ITEMS = [
  [1, 'Iron Sword', 'weapon', 'sword', 'iron'],
  [2, 'Leather Armor', 'armor', 'armor', 'leather'],
  [3, 'Iron Helm', 'helm', 'helm', 'iron'],
  [4, 'Copper Ring', 'ring', 'ring', 'copper'],
  [5, 'Health Potion', 'potion', 'potion', 'red'],
  [6, 'Iron Ore', 'material', 'ore', 'iron'],
  [7, 'Steel Longsword', 'weapon', 'sword', 'steel'],
  [8, 'Oak Staff', 'weapon', 'staff', 'wood'],
  [9, 'Hunting Bow', 'weapon', 'bow', 'wood'],
  [10, 'Twin Daggers', 'weapon', 'dagger', 'steel'],
  [11, 'Battle Axe', 'weapon', 'axe', 'iron'],
  [12, 'Plate Vest', 'armor', 'armor', 'steel'],
  [13, 'Apprentice Robe', 'armor', 'robe', 'blue'],
  [14, 'Leather Cap', 'helm', 'cap', 'leather'],
  [15, 'Silver Ring', 'ring', 'ring', 'silver'],
  [16, 'Gold Amulet', 'amulet', 'amulet', 'gold'],
  [17, 'Bone Bracelet', 'bracelet', 'bracelet', 'bone'],
  [18, 'Mana Potion', 'mp_potion', 'potion', 'blue'],
  [19, 'Antidote', 'antidote', 'potion', 'green'],
  [20, 'Elixir', 'elixir', 'potion', 'violet'],
  [21, 'Oak Log', 'material', 'log', 'wood'],
  [22, 'Silverleaf', 'material', 'herb', 'green'],
  [23, 'Copper Ore', 'material', 'ore', 'copper'],
  [24, 'Dungeon Key', 'key', 'key', 'gold'],
  [25, 'Ember Wings', 'cosmetic', 'wings', 'red'],
  [26, 'Frost Aura', 'cosmetic', 'aura', 'blue'],
  // What a homestead grows: herbs (their seeds show the herb) and the logs that stand for saplings.
  [27, 'Healroot', 'material', 'herb', 'red'],
  [28, 'Moonpetal', 'material', 'herb', 'blue'],
  [29, 'Sunbloom', 'material', 'herb', 'gold'],
  [30, 'Pine Log', 'material', 'log', 'copper'],
  [31, 'Ashwood Log', 'material', 'log', 'bone'],
].map(([n, name, item_type, kind, colour]) => ({ n, name, item_type, kind, colour }));

// Mythic gear is named "<epithet> <piece>" and looks like the base item of its piece.
const MYTHIC_EPITHETS = ['Ashen', 'Dawnforged', 'Voidborn'];
const MYTHIC_PIECE_ICON = {
  Blade: 'Steel Longsword',
  Aegis: 'Plate Vest',
  Crown: 'Iron Helm',
  Loop: 'Silver Ring',
};

// The three tables as the client's world tables hold them.
function world_tables() {
  const images = {};
  for (const item of ITEMS) images[item.name] = item.n;
  return { ITEM_IMAGES: images, MYTHIC_EPITHETS: [...MYTHIC_EPITHETS], MYTHIC_PIECE_ICON: { ...MYTHIC_PIECE_ICON } };
}

const item_by_number = (n) => ITEMS.find((item) => item.n === n) || null;

module.exports = { ITEMS, MYTHIC_EPITHETS, MYTHIC_PIECE_ICON, item_by_number, world_tables };
