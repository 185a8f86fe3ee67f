// The configuration store: the one place where command-line settings live.
//
// A store is an ordered list of (key, value) bindings, most recent first.
// A key is normally bound once; when it is bound more than once, the first
// binding in list order is the one that counts. Defaults are installed with
// `init`, later defaults with `append` (an existing key keeps its value) and
// options write with `set` (the new value wins).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/errors.hpp"

namespace tally {

// A configuration value: `String`, `Bool` or `Int`, in this order.
class ConfigValue {
 public:
  enum class Kind { String, Bool, Int };

  static ConfigValue String(std::string s) { return ConfigValue(Rep(std::in_place_index<0>, std::move(s))); }
  static ConfigValue Bool(bool b) { return ConfigValue(Rep(std::in_place_index<1>, b)); }
  static ConfigValue Int(std::int64_t n) { return ConfigValue(Rep(std::in_place_index<2>, n)); }

  Kind kind() const noexcept { return static_cast<Kind>(rep_.index()); }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_int() const noexcept { return kind() == Kind::Int; }
  // Payload accessors; only valid for the matching kind.
  const std::string& string() const { return std::get<0>(rep_); }
  bool boolean() const { return std::get<1>(rep_); }
  std::int64_t integer() const { return std::get<2>(rep_); }

  friend bool operator==(const ConfigValue&, const ConfigValue&) = default;

 private:
  using Rep = std::variant<std::string, bool, std::int64_t>;
  explicit ConfigValue(Rep r) : rep_(std::move(r)) {}
  Rep rep_;
};

using ConfigBinding = std::pair<std::string, ConfigValue>;
using ConfigValues = std::vector<ConfigBinding>;

// A typed read found a value of another kind. Reported as
// Utils.Configuration.WrongType("key", _).
class WrongType : public Error {
 public:
  WrongType(std::string key, ConfigValue found);
  const std::string& key() const noexcept { return key_; }
  const ConfigValue& found() const noexcept { return found_; }

 private:
  std::string key_;
  ConfigValue found_;
};

class Configuration {
 public:
  // `empty`: a store with no bindings.
  Configuration() = default;
  // `init`: the given bindings, in their order, unchanged.
  static Configuration init(ConfigValues values);

  // Adds `values` after the existing bindings: an already bound key keeps its value.
  void append(const ConfigValues& values);
  bool isset(const std::string& key) const;
  // Removes the first binding of `key` (only that one).
  void unset(const std::string& key);
  // Removes the first binding of `key`, then binds it in front.
  void set(const std::string& key, ConfigValue value);
  void set_string(const std::string& key, std::string s) { set(key, ConfigValue::String(std::move(s))); }
  void set_int(const std::string& key, std::int64_t n) { set(key, ConfigValue::Int(n)); }
  void set_bool(const std::string& key, bool b) { set(key, ConfigValue::Bool(b)); }
  void set_flag(const std::string& key) { set_bool(key, true); }
  void reset_flag(const std::string& key) { set_bool(key, false); }

  // The value of the first binding of `key`; throws NotFound when unbound.
  const ConfigValue& get(const std::string& key) const;
  // Typed reads: throw WrongType(key, value) on a value of another kind.
  const std::string& get_string(const std::string& key) const;
  std::int64_t get_int(const std::string& key) const;
  bool get_bool(const std::string& key) const;
  // False when `key` is unbound, else get_bool(key).
  bool get_flag(const std::string& key) const;

  // The bindings, most recent first.
  const ConfigValues& values() const noexcept { return values_; }

 private:
  const ConfigValue* find(const std::string& key) const;
  ConfigValues values_;
};

}  // namespace tally
