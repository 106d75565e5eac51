#pragma once
// The synthesiser lives with the rest of the sound in client/world/sound.
#include "client/world/sound/sfx.h"
