#pragma once
// One description of a record: each field's JSON name, its schema, whether it may be left out,
// and how it is taken from the record or put into it. A reply's writer, a method's parameter
// reader and their schemas in the OpenRPC document are all made from it, so none can drift
// from the others: a reader checks exactly the bounds its schema publishes. It sits below every
// layer, so a record written in a lower layer (the runtime's events) is described where it is
// written, and the API description above takes its schema from there. For the record tables only:
// it brings in the full JSON header.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/schema/array_reader.hpp"
#include "shared/schema/schema.hpp"
#include "shared/schema/schema_builders.hpp"

namespace velbra::shared::schema {

// The bounds a plain field's schema states, taken once when the description is built, so that
// reading a request does not walk the schema.
struct ValueRule {
  ItemCount minLength, maxLength, minItems, maxItems;
  std::optional<std::int64_t> minimum, maximum;
  std::optional<double> least, most;
  std::vector<std::string> allowed;
  std::vector<std::string_view> allowedViews;  // into `allowed`
  std::shared_ptr<const ValueRule> items;      // an array's

  static std::shared_ptr<const ValueRule> of(const Schema& schema) {
    auto rule = std::make_shared<ValueRule>();
    const auto count = [&schema](const char* key) -> ItemCount {
      if (!schema.contains(key)) return std::nullopt;
      return schema[key].get<std::size_t>();
    };
    rule->minLength = count("minLength");
    rule->maxLength = count("maxLength");
    rule->minItems = count("minItems");
    rule->maxItems = count("maxItems");
    if (schema.contains("minimum")) {
      rule->minimum = schema["minimum"].get<std::int64_t>();
      rule->least = schema["minimum"].get<double>();
    }
    if (schema.contains("maximum")) {
      rule->maximum = schema["maximum"].get<std::int64_t>();
      rule->most = schema["maximum"].get<double>();
    }
    if (schema.contains("enum")) {
      for (const auto& value : schema["enum"]) rule->allowed.push_back(value.get<std::string>());
      for (const std::string& value : rule->allowed) rule->allowedViews.emplace_back(value);
    }
    if (schema.contains("items")) rule->items = of(schema["items"]);
    return rule;
  }
};

// A list of integers, up to 65536 of them in a memory write: an item inside the bounds is taken
// as it stands, and only one that fails has its path built and goes through the full check.
template <class Item>
std::vector<Item> readIntegers(const nlohmann::json& value, std::string_view path,
                               ItemCount minCount, ItemCount maxCount, const ValueRule& items) {
  const nlohmann::json& array = requireArray(value, path, minCount, maxCount);
  std::vector<Item> out;
  out.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    const nlohmann::json& item = array[i];
    const bool whole = item.is_number_integer() &&
                       !(item.is_number_unsigned() &&
                         item.get<std::uint64_t>() >
                             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (whole) {
      const auto number = item.get<std::int64_t>();
      if ((!items.minimum || number >= *items.minimum) &&
          (!items.maximum || number <= *items.maximum)) {
        out.push_back(static_cast<Item>(number));
        continue;
      }
    }
    out.push_back(
        static_cast<Item>(readInteger(item, itemPath(path, i), items.minimum, items.maximum)));
  }
  return out;
}

// One plain value under `path`, checked against its rule; the messages are the schema
// checks' own.
template <class T>
T readValue(const nlohmann::json& value, std::string_view path, const ValueRule& rule) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    return value;  // any value, checked by whoever takes it
  } else if constexpr (std::is_same_v<T, std::string>) {
    return readString(value, path, rule.minLength, rule.maxLength, rule.allowedViews);
  } else if constexpr (std::is_same_v<T, bool>) {
    return readBoolean(value, path);
  } else if constexpr (std::is_floating_point_v<T>) {
    return readNumber(value, path, rule.least, rule.most);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(readInteger(value, path, rule.minimum, rule.maximum));
  } else {
    using Item = typename T::value_type;
    const ValueRule& items = *rule.items;
    if constexpr (std::is_integral_v<Item> && !std::is_same_v<Item, bool>) {
      return readIntegers<Item>(value, path, rule.minItems, rule.maxItems, items);
    } else {
      return readArray<Item>(value, path, rule.minItems, rule.maxItems,
                             [&items](const nlohmann::json& item, const std::string& itemPath) {
                               return readValue<Item>(item, itemPath, items);
                             });
    }
  }
}

template <class Record>
class RecordDescription {
 public:
  using Write = std::function<void(const Record&, nlohmann::json&)>;
  using Read = std::function<void(const nlohmann::json&, std::string_view, Record&)>;

  // `name` is the record's schema name ("<module>.<Record>"); empty for a record that is
  // described only where it is used (a method's result, an event's payload).
  explicit RecordDescription(std::string name = {}) : name_(std::move(name)) {}

  // A plain value (text, number, bool, list of plain values); a std::optional member is an
  // optional field, left out when unset.
  template <class T>
  RecordDescription& field(std::string name, T Record::*member, Schema schema,
                           std::string description = {}) {
    std::shared_ptr<const ValueRule> rule = ValueRule::of(schema);
    if constexpr (isOptional<T>::value) {
      fields_.push_back(opt(name, std::move(schema), std::move(description)));
      writes_.push_back([name, member](const Record& record, nlohmann::json& out) {
        if (const auto& value = record.*member) out[name] = *value;
      });
      reads_.push_back([name, member, rule](const nlohmann::json& object, std::string_view path,
                                            Record& record) {
        if (const nlohmann::json* value = optionalMember(object, name)) {
          record.*member = readValue<typename T::value_type>(*value, fieldPath(path, name), *rule);
        }
      });
    } else {
      fields_.push_back(req(name, std::move(schema), std::move(description)));
      writes_.push_back([name, member](const Record& record, nlohmann::json& out) {
        out[name] = record.*member;
      });
      reads_.push_back([name, member, rule](const nlohmann::json& object, std::string_view path,
                                            Record& record) {
        record.*member =
            readValue<T>(requiredMember(object, path, name), fieldPath(path, name), *rule);
      });
    }
    keys_.push_back(name);
    return *this;
  }

  // A std::optional member that is always written: null when unset. Read, the key must be
  // there and null leaves the member unset.
  template <class T>
  RecordDescription& orNull(std::string name, std::optional<T> Record::*member, Schema schema,
                            std::string description = {}) {
    std::shared_ptr<const ValueRule> rule = ValueRule::of(schema);
    fields_.push_back(req(name, nullable(std::move(schema)), std::move(description)));
    writes_.push_back([name, member](const Record& record, nlohmann::json& out) {
      const auto& value = record.*member;
      out[name] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    });
    reads_.push_back(
        [name, member, rule](const nlohmann::json& object, std::string_view path, Record& record) {
          const nlohmann::json& value = requiredMember(object, path, name);
          if (!value.is_null()) record.*member = readValue<T>(value, fieldPath(path, name), *rule);
        });
    keys_.push_back(name);
    return *this;
  }

  // A nested record, referred to by its schema name; a std::optional one is left out when unset.
  // It is read with the nested description's own reader, under the field's path.
  template <class Nested>
  RecordDescription& record(std::string name, Nested Record::*member,
                            const RecordDescription<Nested>& nested, std::string description = {}) {
    fields_.push_back(req(name, ref(nested.name()), std::move(description)));
    writes_.push_back([name, member, &nested](const Record& record, nlohmann::json& out) {
      out[name] = nested.write(record.*member);
    });
    reads_.push_back([name, member, &nested](const nlohmann::json& object, std::string_view path,
                                             Record& record) {
      record.*member = nested.read(requiredMember(object, path, name), fieldPath(path, name));
    });
    keys_.push_back(name);
    return *this;
  }
  template <class Nested>
  RecordDescription& record(std::string name, std::optional<Nested> Record::*member,
                            const RecordDescription<Nested>& nested, std::string description = {}) {
    fields_.push_back(opt(name, ref(nested.name()), std::move(description)));
    writes_.push_back([name, member, &nested](const Record& record, nlohmann::json& out) {
      if (const auto& value = record.*member) out[name] = nested.write(*value);
    });
    reads_.push_back([name, member, &nested](const nlohmann::json& object, std::string_view path,
                                             Record& record) {
      if (const nlohmann::json* value = optionalMember(object, name)) {
        record.*member = nested.read(*value, fieldPath(path, name));
      }
    });
    keys_.push_back(name);
    return *this;
  }

  // A nested record whose fields stand at this record's own level, in its order. Its
  // description must be complete by now: the schema takes its fields as they are.
  template <class Nested>
  RecordDescription& flattened(Nested Record::*member, const RecordDescription<Nested>& nested) {
    fields_.insert(fields_.end(), nested.fields_.begin(), nested.fields_.end());
    writes_.push_back([member, &nested](const Record& record, nlohmann::json& out) {
      for (const auto& write : nested.writes_) write(record.*member, out);
    });
    return *this;
  }

  // A list of nested records; written as an array even when empty. Read, each item goes to the
  // nested description's reader under its own path.
  template <class Nested>
  RecordDescription& list(std::string name, std::vector<Nested> Record::*member,
                          const RecordDescription<Nested>& nested) {
    return addList(name, member, nested, req(name, arrayOf(ref(nested.name()))), {}, {});
  }

  // The same with bounds on the count, which the schema states.
  template <class Nested>
  RecordDescription& list(std::string name, std::vector<Nested> Record::*member,
                          const RecordDescription<Nested>& nested, std::int64_t minItems,
                          std::int64_t maxItems, std::string description = {}) {
    Field field =
        req(name, arrayOf(ref(nested.name()), minItems, maxItems), std::move(description));
    return addList(std::move(name), member, nested, std::move(field), count(minItems),
                   count(maxItems));
  }

  // An optional list of nested records, left out when unset.
  template <class Nested>
  RecordDescription& list(std::string name, std::optional<std::vector<Nested>> Record::*member,
                          const RecordDescription<Nested>& nested, std::string description = {}) {
    return addList(name, member, nested,
                   opt(name, arrayOf(ref(nested.name())), std::move(description)), {}, {});
  }

  // The same with bounds on the count, which the schema states.
  template <class Nested>
  RecordDescription& list(std::string name, std::optional<std::vector<Nested>> Record::*member,
                          const RecordDescription<Nested>& nested, std::int64_t minItems,
                          std::int64_t maxItems, std::string description = {}) {
    Field field =
        opt(name, arrayOf(ref(nested.name()), minItems, maxItems), std::move(description));
    return addList(std::move(name), member, nested, std::move(field), count(minItems),
                   count(maxItems));
  }

  // A list of records described only here (no schema name of their own), left out when empty.
  template <class Nested>
  RecordDescription& listUnlessEmpty(std::string name, std::vector<Nested> Record::*member,
                                     const RecordDescription<Nested>& nested,
                                     std::string description = {}) {
    fields_.push_back(opt(name, arrayOf(nested.schema()), std::move(description)));
    writes_.push_back([name, member, &nested](const Record& record, nlohmann::json& out) {
      const auto& value = record.*member;
      if (!value.empty()) out[name] = writeList(value, nested);
    });
    return *this;
  }

  // A field with a writer of its own (binary data and the like).
  RecordDescription& custom(Field field, Write write) {
    fields_.push_back(std::move(field));
    writes_.push_back(std::move(write));
    return *this;
  }

  const std::string& name() const { return name_; }

  // The fields in order, for a method's params in the document.
  const std::vector<Field>& fields() const { return fields_; }

  // Reads a params object: an object first, then no key outside the description (the first in
  // byte order is named), then each field in the description's order; the first fault throws
  // SchemaError. Plain fields, nested records and their lists can be read; a description with
  // others is for writing.
  Record read(const nlohmann::json& value, std::string_view path) const {
    if (reads_.size() != fields_.size()) {
      throw std::logic_error("record " + name_ + " has fields that cannot be read");
    }
    requireObject(value, path);
    rejectUnknownFields(value, path, keyViews());
    Record record{};
    for (const Read& read : reads_) read(value, path, record);
    return record;
  }

  nlohmann::json write(const Record& record) const {
    nlohmann::json out = nlohmann::json::object();
    for (const Write& write : writes_) write(record, out);
    return out;
  }

  Schema schema() const { return object(fields_); }
  SchemaDescription component() const { return {name_, schema()}; }

 private:
  template <class Other>
  friend class RecordDescription;

  template <class T>
  struct isOptional : std::false_type {};
  template <class T>
  struct isOptional<std::optional<T>> : std::true_type {};

  static ItemCount count(std::int64_t bound) { return static_cast<std::size_t>(bound); }

  template <class Nested>
  static nlohmann::json writeList(const std::vector<Nested>& items,
                                  const RecordDescription<Nested>& nested) {
    nlohmann::json out = nlohmann::json::array();
    for (const Nested& item : items) out.push_back(nested.write(item));
    return out;
  }

  template <class Nested>
  static std::vector<Nested> readList(const nlohmann::json& value, std::string_view path,
                                      const RecordDescription<Nested>& nested, ItemCount minItems,
                                      ItemCount maxItems) {
    return readArray<Nested>(value, path, minItems, maxItems,
                             [&nested](const nlohmann::json& item, const std::string& itemPath) {
                               return nested.read(item, itemPath);
                             });
  }

  template <class Nested>
  RecordDescription& addList(std::string name, std::vector<Nested> Record::*member,
                             const RecordDescription<Nested>& nested, Field field,
                             ItemCount minItems, ItemCount maxItems) {
    fields_.push_back(std::move(field));
    writes_.push_back([name, member, &nested](const Record& record, nlohmann::json& out) {
      out[name] = writeList(record.*member, nested);
    });
    reads_.push_back([name, member, &nested, minItems, maxItems](
                         const nlohmann::json& object, std::string_view path, Record& record) {
      record.*member = readList(requiredMember(object, path, name), fieldPath(path, name), nested,
                                minItems, maxItems);
    });
    keys_.push_back(std::move(name));
    return *this;
  }

  template <class Nested>
  RecordDescription& addList(std::string name, std::optional<std::vector<Nested>> Record::*member,
                             const RecordDescription<Nested>& nested, Field field,
                             ItemCount minItems, ItemCount maxItems) {
    fields_.push_back(std::move(field));
    writes_.push_back([name, member, &nested](const Record& record, nlohmann::json& out) {
      if (const auto& value = record.*member) out[name] = writeList(*value, nested);
    });
    reads_.push_back([name, member, &nested, minItems, maxItems](
                         const nlohmann::json& object, std::string_view path, Record& record) {
      if (const nlohmann::json* value = optionalMember(object, name)) {
        record.*member = readList(*value, fieldPath(path, name), nested, minItems, maxItems);
      }
    });
    keys_.push_back(std::move(name));
    return *this;
  }

  std::vector<std::string_view> keyViews() const {
    return std::vector<std::string_view>(keys_.begin(), keys_.end());
  }

  std::string name_;
  std::vector<Field> fields_;
  std::vector<Write> writes_;
  std::vector<Read> reads_;
  std::vector<std::string> keys_;
};

// A module's table of record descriptions derives from this: built in place once and never
// copied, since nested descriptions refer to each other by address.
struct RecordTable {
  RecordTable() = default;
  RecordTable(const RecordTable&) = delete;
  RecordTable& operator=(const RecordTable&) = delete;

  template <class Record>
  using Of = RecordDescription<Record>;
};

}  // namespace velbra::shared::schema
