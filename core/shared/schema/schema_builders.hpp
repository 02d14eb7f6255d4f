#pragma once
// Builders of the JSON schemas the core publishes for its records, results and events. Every
// object schema lists its properties, its required names and "additionalProperties": false, so
// no description can leave an object open. Here, below every layer, so that a record described
// where it is written (the runtime's events, for one) gives its schema from the same place.
//
// Only the API descriptions, the reply-record tables (shared/schema/record_description.hpp) and
// the document generator include this header.

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velbra::shared::schema {

// Member order is kept, so the written document reads in a fixed order.
using Schema = nlohmann::ordered_json;

Schema string();
Schema string(std::int64_t minLength, std::int64_t maxLength);
// A string of at least this many characters and no upper bound (paths, ids).
Schema text(std::int64_t minLength);
Schema oneOf(std::initializer_list<const char*> allowed);
Schema integer();
Schema integer(std::int64_t minimum, std::int64_t maximum);
Schema atLeast(std::int64_t minimum);
Schema number();
Schema number(double minimum, double maximum);
Schema numberAtLeast(double minimum);
Schema boolean();
// ["string", "null"] or ["integer", "null"]; other types have no nullable form.
Schema nullable(Schema schema);
Schema arrayOf(Schema items);
Schema arrayOf(Schema items, std::int64_t minItems, std::int64_t maxItems);
// "#/components/schemas/<name>".
Schema ref(const std::string& name);
// A result member carrying raw bytes, sent in a binary frame; it has no type.
Schema binary();

struct Field {
  std::string name;
  Schema schema;
  bool required = true;
  std::string description;
};
Field req(std::string name, Schema schema, std::string description = {});
Field opt(std::string name, Schema schema, std::string description = {});

// {"type":"object","properties","required","additionalProperties":false}.
Schema object(std::vector<Field> fields);
// An object with no members (a method that takes or gives nothing).
Schema empty();

// A record's schema under its document name.
struct SchemaDescription {
  std::string name;  // "<module>.<Record>"
  Schema schema;
};

}  // namespace velbra::shared::schema
