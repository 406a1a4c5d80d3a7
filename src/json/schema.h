// The JSON Schema of what json/record.h writes for a type, derived from the
// same field lists: a member is required unless its field may be left out
// when empty, an optional member may be null, and each property carries its
// field's description.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace tarvo::json {

template <class T>
nlohmann::json schemaOf();

namespace detail {

// `schema` also accepting null; a schema without a type accepts it already.
inline nlohmann::json orNull(nlohmann::json schema) {
  auto type = schema.find("type");
  if (type != schema.end()) *type = {*type, "null"};
  return schema;
}

template <Record T>
nlohmann::json recordSchema() {
  nlohmann::json properties = nlohmann::json::object();
  nlohmann::json required = nlohmann::json::array();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using Member = std::remove_cvref_t<decltype(std::declval<T>().*(fd.member))>;
          nlohmann::json property = schemaOf<Member>();
          if (!fd.description.empty()) property["description"] = fd.description;
          properties[std::string(fd.key)] = std::move(property);
          if (fd.omit == Omit::Never) required.push_back(fd.key);
        };
        (one(f), ...);
      },
      T::fields());
  return {{"type", "object"}, {"properties", properties}, {"required", required}};
}

}  // namespace detail

template <class T>
nlohmann::json schemaOf() {
  if constexpr (std::is_same_v<T, nlohmann::json>)
    return nlohmann::json::object();
  else if constexpr (IsOptional<T>::value)
    return detail::orNull(schemaOf<typename T::value_type>());
  else if constexpr (std::is_same_v<T, std::string>)
    return {{"type", "string"}};
  else if constexpr (std::is_same_v<T, bool>)
    return {{"type", "boolean"}};
  else if constexpr (std::is_same_v<T, double>)
    return {{"type", "number"}};
  else if constexpr (std::is_same_v<T, int64_t>)
    return {{"type", "integer"}};
  else if constexpr (IsVector<T>::value)
    return {{"type", "array"}, {"items", schemaOf<typename T::value_type>()}};
  else if constexpr (IsMap<T>::value)
    return {{"type", "object"}, {"additionalProperties", schemaOf<typename T::mapped_type>()}};
  else
    return detail::recordSchema<T>();
}

}  // namespace tarvo::json
