#!/usr/bin/env python3
"""Makes registry-documentation.sqlite3 from the documentation sources (resources/documentation/*.toml).

Each source file is one documentation folder with its entries; resources/documentation/README.md describes
the format. The database has the two tables the program reads, every text as the program expects it:
    folders  (folderid, parentid, foldername)
    valuedoc (entryname, description, links, value_interpretations, rootkey, path, path_jump, value,
              value_jump, folderid, entry_type)
The sources are checked first; any mistake stops the build with the file and the entry named.

    documentation-database.py --output FILE SOURCE.toml...
"""

import argparse
import html.parser
import os
import re
import sqlite3
import sys

if sys.version_info < (3, 11):
    sys.exit("documentation-database.py needs Python 3.11 or later (tomllib)")
import tomllib

ROOTS = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG",
}
# The tags the program's pattern matcher knows and that the documentation may use.
TAGS = ("<wc>", "<regexpr>")
TYPES = {"key", "string", "dword", "qword", "binary", "multi-string"}
TYPES_WITH_MEANINGS = {"string", "dword"}
HTML_TAGS = {"p", "b", "i", "em", "strong", "tt", "code", "ul", "ol", "li", "br"}
VOID_TAGS = {"br"}
FOLDER_KEYS = {"folder", "id", "parent", "root", "path", "path_jump", "links", "entry"}
ENTRY_KEYS = {"name", "root", "path", "path_jump", "value", "value_jump", "type", "meanings", "links",
              "description"}


class SourceError(Exception):
    pass


def tag_of(pattern):
    lower = pattern.lower()
    for tag in TAGS:
        if lower.startswith(tag):
            return tag
    if pattern.startswith("<") and ">" in pattern:
        raise SourceError(f"unknown pattern tag in {pattern!r}")
    return ""


def check_pattern(pattern, what):
    tag = tag_of(pattern)
    if tag == "<regexpr>":
        try:
            re.compile(pattern[len(tag):])
        except re.error as error:
            raise SourceError(f"{what} {pattern!r} is no valid regular expression: {error}")
    return tag


def matches(pattern, text):
    """The matcher's answer for a pattern, letter case ignored (wildcards know only * and ?)."""
    tag = tag_of(pattern)
    body = pattern[len(tag):]
    if tag == "<regexpr>":
        return re.search(body, text, re.IGNORECASE | re.DOTALL) is not None
    if tag == "<wc>":
        expression = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in body)
        return re.fullmatch(expression, text, re.IGNORECASE | re.DOTALL) is not None
    return body.lower() == text.lower()


def check_key_path(path, what):
    if not path.startswith("\\") or not path.endswith("\\") or "\\\\" in path:
        raise SourceError(f"{what} {path!r} must start and end with one backslash and hold no empty name")


class HtmlChecker(html.parser.HTMLParser):
    """Descriptions are HTML fragments: known tags only, each closed in order."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.open = []
        self.problem = None

    def handle_starttag(self, tag, attrs):
        if tag not in HTML_TAGS or attrs:
            self.problem = self.problem or f"tag <{tag}> with {len(attrs)} attributes is not allowed"
        elif tag not in VOID_TAGS:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.problem = self.problem or f"</{tag}> closes nothing open"
        else:
            self.open.pop()


def check_html(text, what):
    checker = HtmlChecker()
    checker.feed(text)
    checker.close()
    if checker.problem or checker.open:
        raise SourceError(f"{what}: {checker.problem or 'unclosed <' + checker.open[-1] + '>'}")
    if not text.lstrip().startswith("<p>"):
        raise SourceError(f"{what} must start with a paragraph")


def plain_text(text, what):
    if not text or text != text.strip() or any(c in text for c in "<>&\r\n"):
        raise SourceError(f"{what} {text!r} must be one line of plain text")


def check_meanings(meanings, entry_type, what):
    seen = set()
    for line in meanings:
        data, equals, meaning = line.partition("=")
        if not equals:
            raise SourceError(f"{what}: meaning {line!r} has no '='")
        plain_text(meaning, f"{what}: meaning")
        # The value list reads DWORDs as signed numbers: 0xFFFFFFFF is documented as -1.
        if entry_type == "dword" and not (re.fullmatch(r"-?[0-9]+", data) and str(int(data)) == data and
                                          -2**31 <= int(data) < 2**31 and data != "-99"):
            raise SourceError(f"{what}: DWORD data {data!r} must be a signed 32-bit decimal number (not -99)")
        if data.lower() in seen:
            raise SourceError(f"{what}: data {data!r} has two meanings")
        seen.add(data.lower())


def check_links(links, what):
    if not isinstance(links, list):
        raise SourceError(f"{what}: links must be a list")
    for link in links:
        if not re.fullmatch(r"https://[A-Za-z0-9.-]+/[^\s\"<>]*", link):
            raise SourceError(f"{what}: link {link!r} must be an https address")


def entry_row(source, defaults, folder_id, number):
    what = f"{source.get('name') or 'entry ' + str(number)}"
    unknown = set(source) - ENTRY_KEYS
    if unknown:
        raise SourceError(f"{what}: unknown fields {sorted(unknown)}")
    name = source.get("name", "")
    plain_text(name, f"{what}: name")
    entry_type = source.get("type", "")
    if entry_type not in TYPES:
        raise SourceError(f"{what}: type {entry_type!r} is none of {sorted(TYPES)}")
    root = source.get("root", defaults.get("root", ""))
    if root not in ROOTS:
        raise SourceError(f"{what}: root {root!r} is no long root key name")
    own_path = "path" in source
    path = source["path"] if own_path else defaults.get("path", "")
    path_tag = check_pattern(path, f"{what}: path")
    path_jump = source.get("path_jump", path if own_path else defaults.get("path_jump", path))
    if not path_tag:
        check_key_path(path, f"{what}: path")
    elif path_jump == path:
        raise SourceError(f"{what}: a path pattern needs a path_jump, the key that opens for it")
    check_key_path(path_jump, f"{what}: path_jump")

    value = source.get("value", "")
    if entry_type == "key":
        if value or "value_jump" in source:
            raise SourceError(f"{what}: a key entry documents no value")
    elif not value:
        raise SourceError(f"{what}: a value entry needs a value (<regexpr>^$ for the default value)")
    value_tag = check_pattern(value, f"{what}: value")
    # A path pattern's jump key may be a parent of the keys it documents: a value is selected (and made
    # when missing) only where the entry documents it.
    jump_documented = matches(path, path_jump)
    value_jump = source.get("value_jump", value if jump_documented and not value_tag else "")
    if value_jump and (tag_of(value_jump) or not jump_documented or not matches(value, value_jump)):
        raise SourceError(f"{what}: the entry does not document value_jump {value_jump!r} at {path_jump!r}")

    meanings = source.get("meanings", [])
    if meanings and entry_type not in TYPES_WITH_MEANINGS:
        raise SourceError(f"{what}: only string and DWORD entries have meanings")
    check_meanings(meanings, entry_type, what)
    links = source.get("links", defaults.get("links", []))
    check_links(links, what)
    description = source.get("description", "").strip()
    check_html(description, f"{what}: description")

    return {
        "entryname": name,
        "description": description,
        "links": "\r\n".join(links),
        "value_interpretations": "\r\n".join(meanings),
        "rootkey": root,
        "path": path,
        "path_jump": path_jump,
        "value": value,
        "value_jump": value_jump,
        "folderid": folder_id,
        "entry_type": entry_type,
    }


def read_source(file_name):
    with open(file_name, "rb") as stream:
        try:
            source = tomllib.load(stream)
        except tomllib.TOMLDecodeError as error:
            raise SourceError(str(error))
    unknown = set(source) - FOLDER_KEYS
    if unknown:
        raise SourceError(f"unknown fields {sorted(unknown)}")
    folder_id = source.get("id")
    if not isinstance(folder_id, int) or folder_id < 1:
        raise SourceError("the folder needs an id of 1 or more")
    parent = source.get("parent", -1)
    if not isinstance(parent, int):
        raise SourceError("parent must be a folder id")
    plain_text(source.get("folder", ""), "folder")
    folder = {"folderid": folder_id, "parentid": parent, "foldername": source["folder"]}
    entries = source.get("entry", [])
    if not entries:
        raise SourceError("the folder holds no entries")
    rows = [entry_row(entry, source, folder_id, n + 1) for n, entry in enumerate(entries)]
    return folder, rows


def check_folders(folders):
    by_id = {}
    for file_name, folder in folders:
        if folder["folderid"] in by_id:
            raise SourceError(f"{file_name}: folder id {folder['folderid']} is also {by_id[folder['folderid']][0]}")
        by_id[folder["folderid"]] = (file_name, folder)
    for file_name, folder in folders:
        seen = {folder["folderid"]}
        parent = folder["parentid"]
        while parent != -1:
            if parent not in by_id:
                raise SourceError(f"{file_name}: parent folder {parent} does not exist")
            if parent in seen:
                raise SourceError(f"{file_name}: the folder is its own ancestor")
            seen.add(parent)
            parent = by_id[parent][1]["parentid"]


def check_duplicates(rows):
    # Two entries for one value would show the value's documentation twice.
    seen = {}
    for file_name, row in rows:
        if row["entry_type"] == "key":
            continue
        location = (row["path"].lower(), row["value"].lower())
        if location in seen:
            raise SourceError(f"{file_name}: {row['entryname']!r} documents the same value as {seen[location]!r}")
        seen[location] = row["entryname"]


def write_database(output, folders, rows):
    temporary = output + ".tmp"
    if os.path.exists(temporary):
        os.remove(temporary)
    database = sqlite3.connect(temporary)
    with database:
        database.execute("CREATE TABLE folders (folderid INTEGER PRIMARY KEY, parentid INTEGER NOT NULL, "
                         "foldername TEXT NOT NULL)")
        database.execute("CREATE TABLE valuedoc (entryname TEXT NOT NULL, description TEXT NOT NULL, "
                         "links TEXT NOT NULL, value_interpretations TEXT NOT NULL, rootkey TEXT NOT NULL, "
                         "path TEXT NOT NULL, path_jump TEXT NOT NULL, value TEXT NOT NULL, "
                         "value_jump TEXT NOT NULL, folderid INTEGER NOT NULL, entry_type TEXT NOT NULL)")
        database.executemany("INSERT INTO folders VALUES (:folderid, :parentid, :foldername)",
                             sorted((folder for _, folder in folders), key=lambda f: f["folderid"]))
        database.executemany(
            "INSERT INTO valuedoc VALUES (:entryname, :description, :links, :value_interpretations, :rootkey, "
            ":path, :path_jump, :value, :value_jump, :folderid, :entry_type)", (row for _, row in rows))
    database.execute("VACUUM")
    database.close()
    os.replace(temporary, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("sources", nargs="+")
    arguments = parser.parse_args()

    folders, rows = [], []
    try:
        for file_name in sorted(arguments.sources):
            try:
                folder, entries = read_source(file_name)
            except SourceError as error:
                raise SourceError(f"{file_name}: {error}")
            folders.append((file_name, folder))
            rows.extend((file_name, row) for row in entries)
        check_folders(folders)
        check_duplicates(rows)
        # Entries in folder order, so that a look-up lists them as the folders do.
        order = {folder["folderid"]: n for n, (_, folder) in enumerate(sorted(folders, key=lambda f: f[1]["folderid"]))}
        rows.sort(key=lambda item: order[item[1]["folderid"]])
        write_database(arguments.output, folders, rows)
    except SourceError as error:
        sys.exit(f"documentation: {error}")
    print(f"documentation: {len(rows)} entries in {len(folders)} folders -> {arguments.output}")


if __name__ == "__main__":
    main()
