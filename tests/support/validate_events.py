#!/usr/bin/env python3
"""Checks a stream of run events (JSON Lines) against docs/events.schema.json.

Usage: validate_events.py SCHEMA [--run] [--exit N] [FILE]   (FILE, else standard input)

Every line must be one object the schema accepts. --run: the stream is one run's, so its first
object is the start (schema 1) and its last the verdict; --exit N: that verdict's exit_status
is N. Exit 0 when all holds, 1 with the first fault on stderr, 77 when the jsonschema module is
missing (scripts/setup.sh installs python3-jsonschema).
"""
import json
import sys


def main(argv):
    try:
        import jsonschema
    except ImportError:
        print("validate_events: python3-jsonschema is missing (scripts/setup.sh installs it)",
              file=sys.stderr)
        return 77
    args = argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    schema_path = args.pop(0)
    run = False
    exit_status = None
    path = None
    while args:
        arg = args.pop(0)
        if arg == "--run":
            run = True
        elif arg == "--exit":
            exit_status = int(args.pop(0))
        else:
            path = arg
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft7Validator(schema)
    stream = open(path, encoding="utf-8") if path else sys.stdin
    objects = []
    for number, line in enumerate(stream, 1):
        line = line.rstrip("\n")
        try:
            value = json.loads(line)
        except ValueError as error:
            print(f"line {number}: not JSON: {error}: {line!r}", file=sys.stderr)
            return 1
        errors = sorted(validator.iter_errors(value), key=lambda e: list(e.path))
        if errors:
            where = "/".join(str(p) for p in errors[0].path)
            print(f"line {number}: {where}: {errors[0].message}: {line}", file=sys.stderr)
            return 1
        objects.append(value)
    if run:
        if not objects or objects[0]["type"] != "start" or objects[0].get("schema") != 1:
            print("the first object is not the start with schema 1", file=sys.stderr)
            return 1
        if objects[-1]["type"] != "verdict":
            print("the last object is not the verdict", file=sys.stderr)
            return 1
        if sum(1 for o in objects if o["type"] == "verdict") != 1:
            print("more than one verdict", file=sys.stderr)
            return 1
    if exit_status is not None:
        verdicts = [o for o in objects if o["type"] == "verdict"]
        if not verdicts or verdicts[-1]["exit_status"] != exit_status:
            print(f"the verdict's exit_status is not {exit_status}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
