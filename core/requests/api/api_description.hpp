#pragma once
// Descriptions of the core's JSON-RPC methods and events, written beside each module's
// registration as C++ values. The OpenRPC document is generated from them, and a test holds them
// against the router in both directions, so a method cannot be added or dropped without its
// description following. The builders below make every object schema list its properties, its
// required names and "additionalProperties": false, so no description can leave an object open.
//
// Only the description files, the reply-record tables (requests/codec/record_description.hpp)
// and the document generator include this header.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velbra::requests::api {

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

enum class Audience { any, mainOnly, debugOnly };

// The codes a method's service can fail with. "core.invalidParams", which every method's params
// check can give alike, is said once in the document's description, not in each list.
std::vector<std::string> methodErrors(std::initializer_list<const char*> codes);

struct MethodDescription {
  std::string name;
  std::string summary;
  std::vector<Field> params;        // by name
  Schema result;                    // an object schema or a $ref
  std::vector<std::string> errors;  // dotted codes the method can fail with
  Audience audience = Audience::any;
};

struct EventDescription {
  std::string name;
  std::string description;
  Schema data;
};

struct SchemaDescription {
  std::string name;  // "<module>.<Record>"
  Schema schema;
};

struct ModuleDescription {
  std::string module;
  std::vector<SchemaDescription> schemas;
  std::vector<MethodDescription> methods;
  std::vector<EventDescription> events;
};

}  // namespace velbra::requests::api
