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
#include <vector>

#include "support/errors.hpp"

namespace tally {

// A configuration value: `String`, `Bool` or `Int`, in this order.
class ConfigValue {
 public:
  enum class Kind { String, Bool, Int };

  static ConfigValue String(std::string s) {
    ConfigValue v(Kind::String);
    v.string_ = std::move(s);
    return v;
  }
  static ConfigValue Bool(bool b) {
    ConfigValue v(Kind::Bool);
    v.bool_ = b;
    return v;
  }
  static ConfigValue Int(std::int64_t n) {
    ConfigValue v(Kind::Int);
    v.int_ = n;
    return v;
  }

  Kind kind() const noexcept { return kind_; }
  bool is_string() const noexcept { return kind_ == Kind::String; }
  bool is_bool() const noexcept { return kind_ == Kind::Bool; }
  bool is_int() const noexcept { return kind_ == Kind::Int; }
  // Payload accessors; meaningful only for the matching kind.
  const std::string& string() const noexcept { return string_; }
  bool boolean() const noexcept { return bool_; }
  std::int64_t integer() const noexcept { return int_; }

  friend bool operator==(const ConfigValue& a, const ConfigValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
      case Kind::String: return a.string_ == b.string_;
      case Kind::Bool: return a.bool_ == b.bool_;
      case Kind::Int: return a.int_ == b.int_;
    }
    return false;
  }

 private:
  explicit ConfigValue(Kind k) : kind_(k) {}
  Kind kind_;
  std::string string_;
  bool bool_ = false;
  std::int64_t int_ = 0;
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
