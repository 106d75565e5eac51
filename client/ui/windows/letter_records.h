#pragma once
// The records of letters and reports as the server sends them, shared by the player's windows
// (mailbox, feedback) and the administrators' panel, which files letters and triages reports.
//
// MailAttachment is one piece of a letter: gold (`kind` "gold") or an item. MailLetter is one entry
// of the mailbox. AdminLetter is one letter in the administrators' list of letters sent, with what
// became of it. BugReport is one bug report or feature request. Each is read from the server's
// JSON dictionary with defaults, so missing or mistyped keys still show.
//
// Plain values; no state. Any thread.
#include "engine/platform/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nadrel {

struct MailAttachment {
  std::string kind;  // "gold", else an item
  std::int64_t qty = 0;
  std::string name;
  std::string tier = "common";
  std::string item_type;
  bool max_roll = false;

  bool is_gold() const { return kind == "gold"; }
  static MailAttachment from(const engine::Json& j);
  // The item record an item cell shows: name, tier, item type and the count as its quantity.
  engine::Json item_record() const;
};

struct MailLetter {
  std::int64_t id = -1;
  std::string subject;
  std::string sender;
  std::string created_at;
  std::string body;
  bool read = false;  // a letter without the key counts as unread
  bool can_take = false;
  bool revoked = false;
  bool claimed = false;
  std::string claimed_by;
  std::vector<MailAttachment> attachments;

  static MailLetter from(const engine::Json& j);
  // The entries of a list that are records; anything else reads as no letters.
  static std::vector<MailLetter> list(const engine::Json* j);
};

struct AdminLetter {
  std::string created_at;
  std::string to;  // a user name, or "*" for every account
  std::string sender;
  std::string subject;
  std::vector<MailAttachment> attachments;
  bool revoked = false;
  bool claimed = false;
  std::string claimed_by;
  bool read = false;

  static AdminLetter from(const engine::Json& j);
  // What became of it: "refunded", "taken by <who>", "waiting" (attachments not taken), "read"
  // or "unread".
  std::string status() const;
  // The attachments as one line ("300 gold, 2× Elixir"), "—" when there are none.
  std::string attachments_text() const;
};

struct BugReport {
  std::int64_t id = -1;
  std::string title;
  std::string description;
  std::string status = "open";
  std::string severity;
  std::string report_type = "bug";
  std::string submitted_by;
  std::string submitted_at;
  std::int64_t upvotes = 0;
  bool i_upvoted = false;

  static BugReport from(const engine::Json& j);
};

}  // namespace nadrel
