/*
 * Keeps an ordered list of key and value bindings, searched from the front, so the first binding
 * of a key hides later ones. New settings go in front and appended ones at the back, which makes
 * appended values act as defaults. The typed getters share one lookup and add a check of the
 * value's kind.
 */
#include "support/configuration.hpp"

#include <algorithm>

namespace tally {

// The value carried is neither a string nor an integer, so it reads "_".
WrongType::WrongType(std::string key, ConfigValue found)
    : Error("Utils.Configuration.WrongType", {quoted(key), "_"}),
      key_(std::move(key)),
      found_(std::move(found)) {}

Configuration Configuration::init(ConfigValues values) {
  Configuration c;
  c.values_ = std::move(values);
  return c;
}

void Configuration::append(const ConfigValues& values) {
  values_.insert(values_.end(), values.begin(), values.end());
}

const ConfigValue* Configuration::find(const std::string& key) const {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const ConfigBinding& b) { return b.first == key; });
  return it == values_.end() ? nullptr : &it->second;
}

bool Configuration::isset(const std::string& key) const { return find(key) != nullptr; }

void Configuration::unset(const std::string& key) {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const ConfigBinding& b) { return b.first == key; });
  // Removes the first binding only, so a hidden one shows again: with k bound to 1 and then 2, k
  // reads 2 afterwards.
  if (it != values_.end()) values_.erase(it);
}

void Configuration::set(const std::string& key, ConfigValue value) {
  unset(key);
  values_.insert(values_.begin(), ConfigBinding(key, std::move(value)));
}

const ConfigValue& Configuration::get(const std::string& key) const {
  const ConfigValue* v = find(key);
  if (!v) throw NotFound();
  // The reference points into the list, so it must not be used after the list changes.
  return *v;
}

const std::string& Configuration::get_string(const std::string& key) const {
  const ConfigValue& v = get(key);
  if (!v.is_string()) throw WrongType(key, v);
  return v.string();
}

std::int64_t Configuration::get_int(const std::string& key) const {
  const ConfigValue& v = get(key);
  if (!v.is_int()) throw WrongType(key, v);
  return v.integer();
}

bool Configuration::get_bool(const std::string& key) const {
  const ConfigValue& v = get(key);
  if (!v.is_bool()) throw WrongType(key, v);
  return v.boolean();
}

// An absent key reads false instead of throwing NotFound, but a value that is not a boolean still
// throws WrongType.
bool Configuration::get_flag(const std::string& key) const { return isset(key) && get_bool(key); }

}  // namespace tally
