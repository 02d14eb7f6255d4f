#!/usr/bin/env python3
"""Validates the core's OpenRPC document against the OpenRPC meta-schema, resolves every $ref
and holds its methods against the names the router registered.

usage: validate_openrpc.py DOCUMENT ROUTER_METHODS META_SCHEMA_DIR
(META_SCHEMA_DIR is the node_modules folder that scripts/setup.sh fills from package-lock.json)
"""

import json
import os
import sys

import warnings

import jsonschema

warnings.filterwarnings("ignore", category=DeprecationWarning)


def load_meta_schemas(modules):
    source = os.path.join(modules, "@open-rpc", "meta-schema", "index.js")
    json_schema = os.path.join(modules, "@json-schema-tools", "meta-schema", "schema.json")
    for path in (source, json_schema):
        if not os.path.isfile(path):
            sys.exit(f"missing {path}: run scripts/setup.sh (npm ci in tests/core/requests/api)")
    # The package ships the schema as one JS object literal in JSON syntax.
    text = open(source, encoding="utf-8").read()
    marker = "exports.openrpcDocument = {"
    start = text.index(marker) + len(marker) - 1
    end = text.index(";\n", start)
    openrpc = json.loads(text[start:end])
    with open(json_schema, encoding="utf-8") as handle:
        schema = json.load(handle)
    return openrpc, schema


def rewrite_refs(value, rewrite):
    if isinstance(value, dict):
        return {k: (rewrite(v) if k == "$ref" and isinstance(v, str) else rewrite_refs(v, rewrite))
                for k, v in value.items()}
    if isinstance(value, list):
        return [rewrite_refs(item, rewrite) for item in value]
    return value


def bundle(openrpc, schema):
    """One self-contained schema: the JSON Schema meta-schema moves under the OpenRPC schema's
    definitions, so no reference leaves the document and any jsonschema version resolves it."""
    home = "#/definitions/jsonSchemaTools"
    remote = "https://meta.json-schema.tools"

    def inner(ref):
        return home if ref == "#" else home + ref[1:] if ref.startswith("#/") else ref

    def outer(ref):
        for base in (remote + "/", remote):
            if ref.startswith(base):
                rest = ref[len(base):]
                return home + (rest[1:] if rest.startswith("#") else rest)
        return ref

    embedded = rewrite_refs(schema, inner)
    embedded.pop("$id", None)
    embedded.pop("$schema", None)
    out = rewrite_refs(openrpc, outer)
    out.pop("$schema", None)
    out.pop("$id", None)
    out["definitions"]["jsonSchemaTools"] = embedded
    return out


def validator_for(bundled):
    resolver = None
    if hasattr(jsonschema.RefResolver, "_find_in_subschemas"):
        # Older jsonschema (Debian 12's 4.10) looks every "$id" key up as a subschema id and
        # trips over the meta-schema's property named "$id"; every reference here is local.
        class LocalResolver(jsonschema.RefResolver):
            def _find_in_subschemas(self, url):
                return None

        resolver = LocalResolver.from_schema(bundled)
    return jsonschema.Draft7Validator(bundled, resolver=resolver)


def report(errors, label):
    for error in errors[:20]:
        # A oneOf failure names the whole instance; the branch error that got deepest into it
        # says what is wrong.
        cause = error
        while cause.context:
            cause = max(cause.context, key=lambda e: len(e.relative_path))
        where = "/".join(str(p) for p in cause.absolute_path)
        print(f"{label}: at /{where}: {cause.message[:300]}")
    return not errors


def validate(document, openrpc, schema):
    bundled = bundle(openrpc, schema)
    ok = report(list(validator_for(bundled).iter_errors(document)), "meta-schema")
    # The events are an extension member the OpenRPC schema does not look into: their payload
    # schemas are checked against the JSON Schema meta-schema on their own.
    payload = validator_for({"definitions": bundled["definitions"], "$ref": "#/definitions/jsonSchemaTools"})
    for index, event in enumerate(document.get("x-events", [])):
        ok = report(list(payload.iter_errors(event.get("data"))), f"x-events/{index}/data") and ok
        if not isinstance(event.get("name"), str) or not isinstance(event.get("description"), str):
            print(f"x-events/{index}: name and description must be strings")
            ok = False
    return ok


def walk(value, path=""):
    if isinstance(value, dict):
        for key, item in value.items():
            yield path, key, item
            yield from walk(item, f"{path}/{key}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            yield from walk(item, f"{path}/{index}")


def resolve_pointer(document, pointer):
    if not pointer.startswith("#/"):
        return False
    node = document
    for part in pointer[2:].split("/"):
        part = part.replace("~1", "/").replace("~0", "~")
        if not isinstance(node, dict) or part not in node:
            return False
        node = node[part]
    return True


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as handle:
        document = json.load(handle)
    with open(sys.argv[2], encoding="utf-8") as handle:
        router = json.load(handle)
    openrpc, schema = load_meta_schemas(sys.argv[3])

    ok = validate(document, openrpc, schema)

    refs = [(path, item) for path, key, item in walk(document) if key == "$ref"]
    for path, target in refs:
        if not isinstance(target, str) or not resolve_pointer(document, target):
            print(f"unresolved $ref {target!r} at {path}")
            ok = False

    methods = [m["name"] for m in document["methods"]]
    described = set(methods) - {"rpc.discover"}
    routed = set(router)
    for name in sorted(routed - described):
        print(f"router method without description: {name}")
        ok = False
    for name in sorted(described - routed):
        print(f"description without router method: {name}")
        ok = False
    if len(methods) != len(set(methods)):
        print("a method is described twice")
        ok = False
    if "rpc.discover" not in methods:
        print("rpc.discover is not described")
        ok = False

    main_only = [m["name"] for m in document["methods"] if m.get("x-mainOnly")]
    debug_only = [m["name"] for m in document["methods"] if m.get("x-debugOnly")]
    both = set(main_only) & set(debug_only)
    if both:
        print(f"flagged both ways: {sorted(both)}")
        ok = False
    events = document.get("x-events", [])
    schemas = document.get("components", {}).get("schemas", {})
    print(f"methods {len(methods)} (router {len(routed)} + rpc.discover), events {len(events)}, "
          f"schemas {len(schemas)}, x-mainOnly {len(main_only)}, x-debugOnly {len(debug_only)}, "
          f"$refs {len(refs)}")
    if len(methods) != len(routed) + 1:
        ok = False
    print("ok" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
