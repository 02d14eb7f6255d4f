#pragma once
// Descriptions of the core's JSON-RPC methods and events, written beside each module's
// registration as C++ values. The OpenRPC document is generated from them, and a test holds them
// against the router in both directions, so a method cannot be added or dropped without its
// description following. Their schemas come from the shared builders, which the reply-record
// tables use too.
//
// Only the description files and the document generator include this header.

#include <initializer_list>
#include <string>
#include <vector>

#include "shared/schema/schema_builders.hpp"

namespace velbra::requests::api {

using shared::schema::arrayOf;
using shared::schema::atLeast;
using shared::schema::binary;
using shared::schema::boolean;
using shared::schema::empty;
using shared::schema::Field;
using shared::schema::integer;
using shared::schema::nullable;
using shared::schema::number;
using shared::schema::numberAtLeast;
using shared::schema::object;
using shared::schema::oneOf;
using shared::schema::opt;
using shared::schema::ref;
using shared::schema::req;
using shared::schema::Schema;
using shared::schema::SchemaDescription;
using shared::schema::string;
using shared::schema::text;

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

struct ModuleDescription {
  std::string module;
  std::vector<SchemaDescription> schemas;
  std::vector<MethodDescription> methods;
  std::vector<EventDescription> events;
};

}  // namespace velbra::requests::api
