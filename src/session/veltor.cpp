/*
 * Derives shown names, the node's work path and base contexts from the call's state.
 */
#include "session/veltor.h"

namespace session {

std::string shown_name(int security_level, const std::string& name) {
  // The empty test comes first, as front() needs a character.
  if (name.empty() || name.front() != '@') return name;
  if (security_level < 200) return "Anonymous";
  return doorio::door_proper_case(name.substr(1));
}

std::string msgtmp_path(const Setup& setup, std::string_view node) {
  return doorio::door_add_backslash(setup.config.work_dir) + "MSGTMP." + std::string(node);
}

msgbase::BaseContext base_context(doorio::DoorKit& kit, const Setup& setup) {
  // Takes the address of the toss lock, so `setup` must outlive the context.
  return msgbase::BaseContext{kit.fs(), &setup.toss_lock, setup.lock_waiter};
}

}  // namespace session
