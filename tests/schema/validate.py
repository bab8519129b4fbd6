#!/usr/bin/env python3
"""Validates JSON lines against a JSON Schema (draft 2020-12).

    validate.py SCHEMA FILE...

Every non-empty line of each FILE must be one JSON value that the schema
accepts.  Prints FILE:LINE: and what is wrong for each line that is not, and
exits with 1 when there was one (2 when the schema itself is not valid or a
file cannot be read); prints nothing and exits with 0 when all are valid.
Strings may hold lone surrogates (U+DC80..U+DCFF stand for bytes of a name
that is not UTF-8); a line holds no raw byte that is not UTF-8.
"""
import json
import sys

import jsonschema


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            schema = json.load(f)
        validator_class = jsonschema.validators.validator_for(schema)
        validator_class.check_schema(schema)
    except (OSError, ValueError, jsonschema.SchemaError) as error:
        print(f"{argv[1]}: {error}", file=sys.stderr)
        return 2
    validator = validator_class(schema, format_checker=validator_class.FORMAT_CHECKER)
    bad = 0
    for name in argv[2:]:
        try:
            with open(name, "rb") as f:
                data = f.read()
        except OSError as error:
            print(f"{name}: {error}", file=sys.stderr)
            return 2
        for number, raw in enumerate(data.split(b"\n"), 1):
            if not raw:
                continue
            where = f"{name}:{number}"
            try:
                value = json.loads(raw.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as error:
                print(f"{where}: not a JSON line: {error}")
                bad += 1
                continue
            for error in validator.iter_errors(value):
                place = "/".join(str(p) for p in error.absolute_path) or "(the line)"
                print(f"{where}: {place}: {error.message}")
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
