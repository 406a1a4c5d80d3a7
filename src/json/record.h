// Records describe themselves once, as a list of fields (JSON key, member,
// omission rule, what the value means); decoding from the shop, JSON output
// and the schema of that output (json/schema.h) all derive from that one
// list, so they can never disagree.
//
//   struct Card {
//     std::string id;
//     double price = 0;
//     static constexpr auto fields() {
//       return std::tuple{json::field("id", &Card::id), json::field("price", &Card::price)};
//     }
//   };
//
// Supported member types: std::string, double, int64_t, bool, nlohmann::json
// (any value), nested records, and std::optional of any of these or of
// std::vector / std::map<std::string, ...> of them. A missing key or a JSON
// null leaves the member empty; an optional that stays empty prints null,
// while a list that arrived empty prints [].
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "json/writer.h"

namespace tarvo::json {

enum class Omit { Never, WhenEmpty };

template <class Owner, class Member>
struct Field {
  std::string_view key;
  Member Owner::*member;
  Omit omit = Omit::Never;
  // For a reader who has only the JSON: units, codes and their meanings.
  std::string_view description;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member, std::string_view description = {}) {
  return {key, member, Omit::Never, description};
}

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member, Omit omit,
                                     std::string_view description = {}) {
  return {key, member, omit, description};
}

template <class T>
concept Record = requires {
  T::fields();
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};

// ---------------------------------------------------------------- decoding

namespace detail {

std::string kindOf(const nlohmann::json& v);
Error typeMismatch(const nlohmann::json& v, const std::string& path, std::string_view wanted);

template <class T>
constexpr std::string_view typeName() {
  if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, double>)
    return "number";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "integer";
  else if constexpr (std::is_same_v<T, bool>)
    return "boolean";
  else if constexpr (IsVector<T>::value)
    return "list";
  else
    return "object";
}

inline std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

}  // namespace detail

template <class T>
Status decodeValue(const nlohmann::json& v, T& out, const std::string& path);

template <Record T>
Status decodeRecord(const nlohmann::json& v, T& out, const std::string& path) {
  if (v.is_null()) return ok();
  if (!v.is_object()) return detail::typeMismatch(v, path, "object");
  Status status;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (status) return;
          auto it = v.find(fd.key);
          if (it != v.end()) status = decodeValue(*it, out.*(fd.member), detail::join(path, fd.key));
        };
        (one(f), ...);
      },
      T::fields());
  return status;
}

template <class T>
Status decodeValue(const nlohmann::json& v, T& out, const std::string& path) {
  using nlohmann::json;
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = v;
    return ok();
  } else if constexpr (IsOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return ok();
    }
    typename T::value_type inner{};
    if (auto err = decodeValue(v, inner, path)) return err;
    out = std::move(inner);
    return ok();
  } else {
    if (v.is_null()) return ok();  // null leaves the empty value
    if constexpr (std::is_same_v<T, std::string>) {
      if (!v.is_string()) return detail::typeMismatch(v, path, "string");
      out = v.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!v.is_boolean()) return detail::typeMismatch(v, path, "boolean");
      out = v.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
      if (!v.is_number()) return detail::typeMismatch(v, path, "number");
      out = v.get<double>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
      if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<int64_t>();
      } else if (v.is_number_unsigned() &&
                 v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        out = static_cast<int64_t>(v.get<uint64_t>());
      } else {
        return detail::typeMismatch(v, path, "integer");
      }
    } else if constexpr (IsVector<T>::value) {
      if (!v.is_array()) return detail::typeMismatch(v, path, "list");
      T items;
      items.reserve(v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        typename T::value_type item{};
        if (auto err = decodeValue(v[i], item, path + "[" + std::to_string(i) + "]")) return err;
        items.push_back(std::move(item));
      }
      out = std::move(items);
    } else if constexpr (IsMap<T>::value) {
      if (!v.is_object()) return detail::typeMismatch(v, path, "object");
      T entries;
      for (const auto& [k, item] : v.items()) {
        typename T::mapped_type value{};
        if (auto err = decodeValue(item, value, detail::join(path, k))) return err;
        entries.emplace(k, std::move(value));
      }
      out = std::move(entries);
    } else {
      static_assert(Record<T>, "unsupported member type");
      return decodeRecord(v, out, path);
    }
    return ok();
  }
}

// Decodes a whole document into a record.
template <Record T>
Status decode(const nlohmann::json& document, T& out) {
  return decodeRecord(document, out, "");
}

// ---------------------------------------------------------------- encoding

template <class T>
bool isEmpty(const T& v) {
  if constexpr (IsOptional<T>::value)
    return !v.has_value();
  else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsMap<T>::value)
    return v.empty();
  else if constexpr (std::is_same_v<T, nlohmann::json>)
    return v.is_null();
  else if constexpr (std::is_arithmetic_v<T>)
    return v == T{};
  else
    return false;
}

template <class T>
void encodeValue(Writer& w, const T& v);

template <Record T>
void encodeRecord(Writer& w, const T& record) {
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          const auto& member = record.*(fd.member);
          if (fd.omit == Omit::WhenEmpty && isEmpty(member)) return;
          w.key(fd.key);
          encodeValue(w, member);
        };
        (one(f), ...);
      },
      T::fields());
  w.endObject();
}

template <class T>
void encodeValue(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, nlohmann::json>)
    w.value(v);
  else if constexpr (IsOptional<T>::value) {
    if (v)
      encodeValue(w, *v);
    else
      w.null();
  } else if constexpr (std::is_same_v<T, std::string>)
    w.string(v);
  else if constexpr (std::is_same_v<T, bool>)
    w.boolean(v);
  else if constexpr (std::is_same_v<T, double>)
    w.number(v);
  else if constexpr (std::is_same_v<T, int64_t>)
    w.integer(v);
  else if constexpr (IsVector<T>::value) {
    w.beginArray();
    for (const auto& item : v) encodeValue(w, item);
    w.endArray();
  } else if constexpr (IsMap<T>::value) {
    w.beginObject();
    for (const auto& [k, item] : v) {
      w.key(k);
      encodeValue(w, item);
    }
    w.endObject();
  } else {
    encodeRecord(w, v);
  }
}

// The value as indented JSON without a trailing newline; empty when a value
// has no JSON form.
template <class T>
std::string toJson(const T& v, Layout layout = Layout::Indented) {
  Writer w(layout);
  encodeValue(w, v);
  return w.good() ? w.text() : std::string();
}

}  // namespace tarvo::json
