/*
 * Turns server JSON into plain records and words some of their fields for display. Each `from`
 * starts with a default record, returns it unchanged when the JSON is not an object, and otherwise
 * fills it key by key. Both kinds of letter read their attachments through `MailAttachment::from`,
 * so the same defaults hold in the mailbox and in the list of sent letters.
 */
#include "client/ui/windows/letter_records.h"

#include <fmt/format.h>

namespace nadrel {

using engine::jbool;
using engine::jint;
using engine::Json;
using engine::jstr;

MailAttachment MailAttachment::from(const Json& j) {
  MailAttachment a;
  if (!j.is_object()) return a;
  a.kind = jstr(j, "kind");
  a.qty = jint(j, "qty", 0);
  a.name = jstr(j, "name");
  a.tier = jstr(j, "tier", "common");
  // The default above covers a missing key; this covers a tier that is sent but empty.
  if (a.tier.empty()) a.tier = "common";
  a.item_type = jstr(j, "item_type");
  a.max_roll = jbool(j, "max_roll");
  return a;
}

Json MailAttachment::item_record() const {
  // The count changes its key here, from `qty` to `quantity`; `kind` and `max_roll` are not passed
  // on.
  return Json{{"name", name}, {"tier", tier}, {"quantity", qty}, {"item_type", item_type}};
}

MailLetter MailLetter::from(const Json& j) {
  MailLetter l;
  if (!j.is_object()) return l;
  l.id = jint(j, "id", -1);
  l.subject = jstr(j, "subject");
  l.sender = jstr(j, "sender");
  l.created_at = jstr(j, "created_at");
  l.body = jstr(j, "body");
  l.read = jbool(j, "read");
  l.can_take = jbool(j, "can_take");
  l.revoked = jbool(j, "revoked");
  l.claimed = jbool(j, "claimed");
  l.claimed_by = jstr(j, "claimed_by");
  // Entries that are not objects are dropped, since `from` would turn them into nameless items
  // with a count of 0.
  if (const Json* list = engine::jfind(j, "attachments"); list && list->is_array())
    for (const Json& a : *list)
      if (a.is_object()) l.attachments.push_back(MailAttachment::from(a));
  return l;
}

std::vector<MailLetter> MailLetter::list(const Json* j) {
  std::vector<MailLetter> out;
  // A null pointer is allowed and gives an empty list.
  if (!j || !j->is_array()) return out;
  for (const Json& e : *j)
    if (e.is_object()) out.push_back(from(e));
  return out;
}

AdminLetter AdminLetter::from(const Json& j) {
  AdminLetter l;
  if (!j.is_object()) return l;
  l.created_at = jstr(j, "created_at");
  l.to = jstr(j, "to");
  l.sender = jstr(j, "sender");
  l.subject = jstr(j, "subject");
  if (const Json* list = engine::jfind(j, "attachments"); list && list->is_array())
    for (const Json& a : *list)
      if (a.is_object()) l.attachments.push_back(MailAttachment::from(a));
  l.revoked = jbool(j, "revoked");
  l.claimed = jbool(j, "claimed");
  l.claimed_by = jstr(j, "claimed_by");
  l.read = jbool(j, "read");
  return l;
}

// The order of the tests decides: a letter that was claimed and then revoked says "refunded", and
// one that was read but still has its attachments says "waiting". Read or unread shows only for
// letters without attachments.
std::string AdminLetter::status() const {
  if (revoked) return "refunded";
  if (claimed) return "taken by " + claimed_by;
  if (!attachments.empty()) return "waiting";
  return read ? "read" : "unread";
}

std::string AdminLetter::attachments_text() const {
  std::string out;
  for (const MailAttachment& a : attachments) {
    if (!out.empty()) out += ", ";
    out += a.is_gold() ? fmt::format("{} gold", a.qty) : fmt::format("{}\u00D7 {}", a.qty, a.name);
  }
  return out.empty() ? std::string("\u2014") : out;
}

BugReport BugReport::from(const Json& j) {
  BugReport b;
  if (!j.is_object()) return b;
  b.id = jint(j, "id", -1);
  b.title = jstr(j, "title");
  b.description = jstr(j, "description");
  b.status = jstr(j, "status", "open");
  if (b.status.empty()) b.status = "open";
  b.severity = jstr(j, "severity");
  b.report_type = jstr(j, "report_type", "bug");
  b.submitted_by = jstr(j, "submitted_by");
  b.submitted_at = jstr(j, "submitted_at");
  b.upvotes = jint(j, "upvotes", 0);
  b.i_upvoted = jbool(j, "i_upvoted");
  return b;
}

}  // namespace nadrel
