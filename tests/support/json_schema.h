// Checks a JSON value against the part of JSON Schema the program's tool
// schemas use: type (one or a list), properties, required,
// additionalProperties (false or a schema), items, anyOf, enum, and $ref to
// "#/$defs/NAME" within the same document. Any other keyword fails the
// check, so a schema that grows past this subset is noticed, not skipped.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::testing {

// Walks a schema and a value side by side and collects a text for each mismatch instead of
// stopping at the first. The walk starts at the root with the place "$"; visit applies the
// keywords of one schema and reaches nested ones through the object, anyOf and $ref helpers, which
// call visit again with a longer place. The findings gather in found_, while root_ stays on the
// whole document so that a $ref met at any depth can be looked up.
class SchemaCheck {
 public:
  // Every way `value` breaks `schema`, each with its place ("$.items[2].id");
  // empty when it fits.
  static std::vector<std::string> problems(const nlohmann::json& schema, const nlohmann::json& value) {
    SchemaCheck check(schema);
    check.visit(schema, value, "$");
    return check.found_;
  }

 private:
  explicit SchemaCheck(const nlohmann::json& root) : root_(root) {}

  // A type name outside this list gives false, so a misspelt type in a schema makes the value fail
  // rather than pass.
  static bool hasType(const nlohmann::json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    // A float without a fraction counts as an integer: 3.0 equals its truncation and fits, 3.5
    // does not.
    if (type == "integer")
      return value.is_number_integer() || (value.is_number_float() && value == std::trunc(value.get<double>()));
    if (type == "number") return value.is_number();
    return false;
  }

  void visit(const nlohmann::json& schema, const nlohmann::json& value, const std::string& at) {
    // $defs, description and default are listed only so that they are not reported; visit applies
    // no rule for them.
    static const std::set<std::string> kKnown = {"type",  "properties",  "required", "additionalProperties",
                                                 "items", "anyOf",       "enum",     "$ref",
                                                 "$defs", "description", "default"};
    for (const auto& [keyword, ignored] : schema.items())
      if (!kKnown.contains(keyword)) found_.push_back(at + ": the check knows no keyword " + keyword);
    // A $ref does not replace the keywords beside it: those are still applied below.
    if (auto ref = schema.find("$ref"); ref != schema.end()) visitRef(ref->get<std::string>(), value, at);
    if (auto type = schema.find("type"); type != schema.end()) {
      std::vector<std::string> types =
          type->is_array() ? type->get<std::vector<std::string>>() : std::vector<std::string>{type->get<std::string>()};
      // One match in the list is enough, so ["string","null"] accepts null.
      bool fits = false;
      for (const std::string& t : types) fits = fits || hasType(value, t);
      // Ends the visit, since enum, member and item findings on a value of the wrong type would
      // only be noise.
      if (!fits) return found_.push_back(at + ": " + value.dump() + " is not " + type->dump());
    }
    if (auto allowed = schema.find("enum");
        allowed != schema.end() && std::find(allowed->begin(), allowed->end(), value) == allowed->end())
      found_.push_back(at + ": " + value.dump() + " is none of " + allowed->dump());
    // Depends on the value, not on "type": a schema with required but no type still binds objects
    // and lets other values by.
    if (value.is_object()) visitObject(schema, value, at);
    if (auto items = schema.find("items"); items != schema.end() && value.is_array())
      for (size_t i = 0; i < value.size(); ++i) visit(*items, value[i], at + "[" + std::to_string(i) + "]");
    if (auto any = schema.find("anyOf"); any != schema.end()) visitAnyOf(*any, value, at);
  }

  void visitObject(const nlohmann::json& schema, const nlohmann::json& value, const std::string& at) {
    for (const auto& name : schema.value("required", nlohmann::json::array()))
      if (!value.contains(name)) found_.push_back(at + ": lacks " + name.get<std::string>());
    // Absent keywords get neutral defaults: nothing required, no properties described, and others
    // allowed.
    const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
    const nlohmann::json others = schema.value("additionalProperties", nlohmann::json(true));
    for (const auto& [key, member] : value.items()) {
      // Described members go to their own schema first; additionalProperties governs only the
      // rest. When it is true, neither later branch applies and the member is accepted unchecked.
      if (properties.contains(key))
        visit(properties[key], member, at + "." + key);
      else if (others == false)
        found_.push_back(at + ": has " + key + ", which the schema does not allow");
      else if (others.is_object())
        visit(others, member, at + "." + key);
    }
  }

  void visitAnyOf(const nlohmann::json& choices, const nlohmann::json& value, const std::string& at) {
    std::vector<std::string> all;
    for (const nlohmann::json& choice : choices) {
      // Each choice gets its own checker, so its failures stay out of found_ unless no choice
      // fits. It shares the root, which keeps $ref working inside a choice.
      SchemaCheck inner(root_);
      inner.visit(choice, value, at);
      if (inner.found_.empty()) return;
      all.insert(all.end(), inner.found_.begin(), inner.found_.end());
    }
    found_.push_back(at + ": fits no choice of anyOf:");
    found_.insert(found_.end(), all.begin(), all.end());
  }

  void visitRef(const std::string& ref, const nlohmann::json& value, const std::string& at) {
    const std::string prefix = "#/$defs/";
    const nlohmann::json defs = root_.value("$defs", nlohmann::json::object());
    // What follows the prefix is taken whole as one name: "#/$defs/Item" looks up "Item", with no
    // further path steps.
    if (!ref.starts_with(prefix) || !defs.contains(ref.substr(prefix.size())))
      return found_.push_back(at + ": " + ref + " does not resolve within the schema");
    visit(defs[ref.substr(prefix.size())], value, at);
  }

  // A reference, not a copy: the schema must outlive the checker.
  const nlohmann::json& root_;
  std::vector<std::string> found_;
};

}  // namespace tarvo::testing
