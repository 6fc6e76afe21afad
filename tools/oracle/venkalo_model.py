"""Independent reference model of one whole venkalo run.

Given a board directory, it computes the report bytes and the VENKALO.DAT
(and VENKALO.BAK) that the run should leave, without touching the board.
Standard library only: struct for single rounding, fractions for exact
decimal expansions.
"""

import math
import os
import re
import struct
import sys
from fractions import Fraction

TEXT, INTEGER, SINGLE = "text", "integer", "single"
MONTH_DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
MAX_DOORS = 80
MAX_EXCLUSIONS = 99
# The longest line or item value kept; the rest up to its end is dropped.
LONGEST = 32767


class RunError(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


# ---------------------------------------------------------------- numbers

def f32(x):
    """Rounds a double to the nearest single (halves to even)."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        raise RunError(6)


def sat16(x):
    return max(-32768, min(32767, x))


def round_to_integer(x):
    """Nearest whole number, halves to even; RunError 6 outside 16 bits."""
    if isinstance(x, float) and (math.isinf(x) or math.isnan(x)):
        raise RunError(6)
    r = round(x)
    if r < -32768 or r > 32767:
        raise RunError(6)
    return r


def decimal_exponent(v):
    """E with 10**E <= v < 10**(E+1), for a positive Fraction v."""
    e = len(str(v.numerator)) - len(str(v.denominator))
    while Fraction(10) ** e > v:
        e -= 1
    while Fraction(10) ** (e + 1) <= v:
        e += 1
    return e


def round_significant(v, sig):
    """(digits, scale): v rounded half up to sig digits = digits * 10**scale."""
    scale = decimal_exponent(v) - sig + 1
    digits = math.floor(v / Fraction(10) ** scale + Fraction(1, 2))
    if digits == 10 ** sig:
        digits //= 10
        scale += 1
    return digits, scale


def int_text(n):
    return (b"-" if n < 0 else b" ") + str(abs(n)).encode()


def single_text(x):
    """numberText of a single-precision value."""
    if x == 0:
        return b" 0"
    sign = b"-" if x < 0 else b" "
    d16, scale = round_significant(Fraction(abs(x)), 16)
    d7 = (d16 + 5 * 10 ** 8) // 10 ** 9
    scale += 9
    if d7 == 10 ** 7:
        d7 //= 10
        scale += 1
    digits = str(d7).rstrip("0")
    n = len(digits)
    e = scale + (7 - n)
    k = e + n
    if -7 <= e <= 7 and k <= 7:
        if k >= n:
            body = digits + "0" * (k - n)
        elif k > 0:
            body = digits[:k] + "." + digits[k:]
        else:
            body = "." + "0" * (-k) + digits
    else:
        body = digits[0] + ("." + digits[1:] if n > 1 else "")
        x10 = k - 1
        body += "E" + ("+" if x10 >= 0 else "-") + "%02d" % abs(x10)
    return sign + body.encode()


BLANKS = b" \t\n\r"


def amp_value(t, i):
    """The value of an "&" form whose prefix "&" ends before index i."""
    n = len(t)
    if i < n and t[i] in b"Hh":
        base, alphabet, i = 16, b"0123456789ABCDEFabcdef", i + 1
    elif i < n and t[i] in b"Oo":
        base, alphabet, i = 8, b"01234567", i + 1
    else:
        base, alphabet = 8, b"01234567"
    j = i
    while j < n and t[j] in alphabet:
        j += 1
    if j == i:
        return 0.0
    v = int(t[i:j], base)
    if v <= 0xFFFF:
        return float(v - 0x10000 if v >= 0x8000 else v)
    if v <= 0xFFFFFFFF:
        return float(v - 2 ** 32 if v >= 2 ** 31 else v)
    raise RunError(6)


def text_value(t):
    """The double value of a text (decimal, "&" forms, type marks)."""
    n = len(t)

    def skip(i):
        while i < n and t[i] in BLANKS:
            i += 1
        return i

    i = skip(0)
    if i < n and t[i] == ord("&"):
        return amp_value(t, i + 1)
    negative = False
    if i < n and t[i] in b"+-":
        negative = t[i] == ord("-")
        i += 1
    digits, point, plain = "", None, True
    while True:
        i = skip(i)
        if i < n and 48 <= t[i] <= 57:
            digits += chr(t[i])
            i += 1
        elif i < n and t[i] == ord(".") and point is None:
            point = len(digits)
            plain = False
            i += 1
        else:
            break
    if not digits:
        return 0.0
    exponent = 0
    if i < n and t[i] in b"EeDd":
        plain = False
        i = skip(i + 1)
        exp_negative = False
        if i < n and t[i] in b"+-":
            exp_negative = t[i] == ord("-")
            i += 1
        exp_digits = ""
        while True:
            i = skip(i)
            if i < n and 48 <= t[i] <= 57:
                exp_digits += chr(t[i])
                i += 1
            else:
                break
        if exp_digits:
            exponent = -int(exp_digits) if exp_negative else int(exp_digits)
    value = decimal_to_double(digits, point, exponent, negative)
    check_type_mark(t[i:i + 1], plain, value)
    return value


def decimal_to_double(digits, point, exponent, negative):
    """Nearest double to the digits; 18 significant digits count."""
    if point is None:
        point = len(digits)
    exponent += point - len(digits)
    stripped = digits.lstrip("0")
    if not stripped:
        return -0.0 if negative else 0.0
    if len(stripped) > 18:
        exponent += len(stripped) - 18
        stripped = stripped[:18]
    magnitude_exp = len(stripped) + exponent
    if magnitude_exp > 400:
        raise RunError(6)
    if magnitude_exp < -400:
        return -0.0 if negative else 0.0
    v = Fraction(int(stripped)) * Fraction(10) ** exponent
    try:
        d = float(v)
    except OverflowError:
        raise RunError(6)
    if math.isinf(d):
        raise RunError(6)
    return -d if negative else d


def check_type_mark(mark, plain, value):
    if mark == b"%" and not (plain and -32768 <= value <= 32767):
        raise RunError(13)
    if mark == b"&" and not (plain and -2 ** 31 <= value <= 2 ** 31 - 1):
        raise RunError(13)


def upper_case(t):
    return bytes(c - 32 if 97 <= c <= 122 else c for c in t)


# ------------------------------------------------------------ field format

PATTERNS = {
    "##": (2, False, 0, False),
    "#,###": (5, False, 0, True),
    "##,###": (6, False, 0, True),
    "###,###": (7, False, 0, True),
    "###.##": (3, True, 2, False),
}


def group_thousands(s):
    out = ""
    while len(s) > 3:
        out = "," + s[-3:] + out
        s = s[:-3]
    return s + out


def format_field(pattern, value):
    """formatField of a 16-bit integer (int) or a single (float)."""
    width, point, decimals, grouped = PATTERNS[pattern]
    v = Fraction(value)
    negative = v < 0
    magnitude = abs(v)
    if magnitude != 0:
        digits, scale = round_significant(magnitude, 16)
        magnitude = digits * Fraction(10) ** scale
    rounded = math.floor(magnitude * 10 ** decimals + Fraction(1, 2))
    whole, fraction = divmod(rounded, 10 ** decimals)
    k = len(str(whole)) if whole > 0 else 0
    needed = k + ((k - 1) // 3 if grouped and k > 0 else 0) + negative

    def body(positions):
        s = " " * (positions - needed - (1 if k == 0 else 0))
        s += "-" if negative else ""
        if k == 0:
            s += "0"
        else:
            s += group_thousands(str(whole)) if grouped else str(whole)
        if point:
            s += "." + str(fraction).rjust(decimals, "0")
        return s

    text = body(width) if needed <= width else "%" + body(needed)
    return text.encode()


# ---------------------------------------------------------------- channel

UNIX_PROBE = 65536


def has_unix_lines(data):
    """A file whose first 64 KiB hold an LF and no CR is a Unix text file."""
    head = data[:UNIX_PROBE]
    return b"\n" in head and b"\r" not in head


BYTE_ORDER_MARK = b"\xef\xbb\xbf"


def without_byte_order_mark(data):
    """A file a sysop edits, its UTF-8 byte-order mark dropped."""
    return data[3:] if data.startswith(BYTE_ORDER_MARK) else data


def as_item_lines(data):
    """A Unix text file as the item rules see it: a CR directly before an
    LF is dropped, and every LF is read as CR LF."""
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class Channel:
    """An input file seen through the item and line rules.

    With unix_lines the file's LFs are the line ends (see as_item_lines).
    After each read_item, item_end says what ended the item: "comma",
    "line" (a CR, with its LF if one follows), "end" (the end of the file)
    or "other" (a byte that was given back to start the next item).
    A line, a text item's value and a number item's text keep at most
    LONGEST bytes, counted after the bytes the rules drop; cut is set once
    any of them was longer.
    """

    def __init__(self, data, unix_lines=False):
        cut = data.find(b"\x1a")
        self.data = data if cut < 0 else data[:cut]
        if unix_lines:
            self.data = as_item_lines(self.data)
        self.pos = 0
        self.item_end = None
        self.cut = False

    def bounded(self, value):
        if len(value) > LONGEST:
            self.cut = True
            return value[:LONGEST]
        return value

    def take(self):
        if self.pos >= len(self.data):
            return None
        b = self.data[self.pos]
        self.pos += 1
        return b

    def give_back(self):
        self.pos -= 1

    def after_cr(self):
        b = self.take()
        if b is not None and b != 0x0A:
            self.give_back()

    def after_item(self):
        """Skips blanks up to the item's end; returns what ended it."""
        while True:
            b = self.take()
            if b is None:
                return "end"
            if b == 0x2C:
                return "comma"
            if b == 0x0D:
                self.after_cr()
                return "line"
            if b != 0x20:
                self.give_back()
                return "other"

    def first_byte(self):
        b = self.take()
        while b == 0x20:
            b = self.take()
        if b is None:
            raise RunError(62)
        return b

    def quoted(self):
        buf = bytearray()
        while True:
            b = self.take()
            if b is None or b == 0x22:
                return bytes(buf)
            if b != 0:
                buf.append(b)

    def unquoted(self, b, kind):
        """Collects an unquoted item; returns (bytes, how it ended)."""
        buf = bytearray()
        after_lf = False
        while True:
            if b is None:
                return bytes(buf), "end"
            if b == 0x0D:
                if not after_lf:
                    return bytes(buf), "cr"
                after_lf = False
            elif b == 0x0A:
                if kind != TEXT:
                    buf.append(b)
                after_lf = True
            elif b == 0x00:
                pass
            elif b == 0x2C:
                return bytes(buf), "comma"
            elif b == 0x20 and kind != TEXT:
                return bytes(buf), "blank"
            else:
                buf.append(b)
                after_lf = False
            b = self.take()

    def read_item(self, kind):
        self.item_end = None
        b = self.first_byte()
        if kind == TEXT and b == 0x22:
            value = self.bounded(self.quoted())
            self.item_end = self.after_item()
            return value
        raw, ended = self.unquoted(b, kind)
        self.last_raw = bytes(raw)
        if ended == "cr":
            self.after_cr()
            self.item_end = "line"
        elif ended == "comma":
            self.item_end = "comma"
        else:
            self.item_end = self.after_item()
        return self.item_value(raw, kind)

    def item_value(self, raw, kind):
        if kind == TEXT:
            s = raw.lstrip(b" \t")
            if s.startswith(b'"'):
                j = s.find(b'"', 1)
                return self.bounded(s[1:] if j < 0 else s[1:j])
            return self.bounded(s.rstrip(b" "))
        v = text_value(self.bounded(raw))
        if kind == INTEGER:
            return round_to_integer(v)
        return f32(v)

    def read_line(self):
        b = self.take()
        if b is None:
            raise RunError(62)
        buf = bytearray()
        after_lf = False
        while b is not None:
            if b == 0x0D:
                if not after_lf:
                    self.after_cr()
                    break
                buf.append(b)
                after_lf = False
            elif b == 0x0A:
                buf.append(b)
                after_lf = True
            elif b != 0x00:
                buf.append(b)
                after_lf = False
            b = self.take()
        return self.bounded(bytes(buf))


# ------------------------------------------------------------ DOS names

BAD_NAME_BYTES = set(b'*?"<>|') | set(range(0, 32))


def resolve_dos_name(board, name):
    """The file a DOS name denotes inside the board directory, or None."""
    if not name or any(c in BAD_NAME_BYTES for c in name):
        return None
    if len(name) >= 2 and name[1:2] == b":" and chr(name[0]).isalpha():
        name = name[2:]
    path = b"/" if name[:1] in (b"\\", b"/") else os.fsencode(board)
    for part in re.split(rb"[\\/]", name):
        if part in (b"", b"."):
            continue
        path = os.path.join(path, matching_entry(path, part))
    return path if os.path.isfile(path) else None


def matching_entry(directory, part):
    if part == b".." or not os.path.isdir(directory):
        return part
    if os.path.exists(os.path.join(directory, part)):
        return part
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == part.lower():
            return entry
    return part


def read_dos_file(board, name):
    path = resolve_dos_name(board, name)
    if path is None:
        return None
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------- door names

# The bytes a display file acts on: colour codes and macros start with "@",
# and control bytes move the caller's screen.
SHOWN_SAFE = bytes(0x3F if c < 0x20 or c in (0x40, 0x7F) else c
                   for c in range(256))
CONTROL_SAFE = bytes(0x3F if c < 0x20 or c == 0x7F else c for c in range(256))


def display_safe(name):
    """A door name as it enters the table or the exclusion list: each byte
    below 0x20, 0x7F and "@" becomes "?"."""
    return name.translate(SHOWN_SAFE)


# --------------------------------------------------------------- the run

class Door:
    """A door's record. An empty date is a date not known yet. dated: a
    dated visit of this run has set the last date."""

    def __init__(self, name=b"", times=0, minutes=0, last=b"", first=b""):
        self.name, self.times, self.minutes = name, times, minutes
        self.last, self.first = last, first
        self.dated = False


class RunState:
    """The run's state. hand_edits turns on the rules for files a sysop
    edits by hand: Unix line ends in VENKALO.CFG, VENKALO.DAT and the caller
    logs, a byte-order mark, a count written oddly, a record
    with an unreadable number dropped, a misaligned file kept as
    VENKALO.BAK, and door names saved so that they load back."""

    def __init__(self, hand_edits=False):
        self.hand_edits = hand_edits
        self.start_date = b""
        self.base_path = b""
        self.node_count = 0.0
        self.node_range = b""
        self.exclusions = []
        self.doors = []
        self.latest_key = b""
        self.damaged_statistics = False
        self.statistics_found = False
        # what --strict asks of the run before it may save
        self.items = 0
        self.node_count_whole = False
        self.logs_found = 0
        self.scans_stopped = 0
        # scanner
        self.window = [b"", b"", b""]  # second-previous, previous, current
        self.door_open = False
        # The visits the counting rules leave uncounted, by why; the open
        # door came from an earlier node's log.
        self.uncounted = {"open at end": 0, "ended by next log": 0, "opened again": 0}
        self.open_from_earlier_log = False
        self.back = False
        self.door_name = b""
        self.open_time = b""
        self.back_time = b""
        self.date = b""
        self.pending = 0
        # visits closed before the run read any dated line: (name, minutes)
        self.held = []
        # report
        self.times_total = 0
        self.total_hours = 0
        self.total_minutes = 0.0


def read_configuration(board, st):
    data = read_dos_file(board, b"VENKALO.CFG")
    if data is None:
        return False
    if st.hand_edits:
        data = without_byte_order_mark(data)
    ch = Channel(data, st.hand_edits and has_unix_lines(data))
    try:
        st.start_date = ch.read_item(TEXT)
        # A file saved as UTF-16 gives no items: none reads as written.
        if st.start_date[:2] in (b"\xff\xfe", b"\xfe\xff"):
            st.start_date = b""
            return True
        # The sysop's own colour codes stay; control bytes are shown as "?".
        st.start_date = st.start_date.translate(CONTROL_SAFE)
        st.items = 1
        st.base_path = ch.read_item(TEXT)
        st.items = 2
        st.node_count = ch.read_item(SINGLE)
        st.items = 3
        text = ch.last_raw
        st.node_count_whole = (text.isdigit() and text.isascii()
                               and 1 <= st.node_count <= 32767)
        st.node_range = b"1 - " + single_text(st.node_count)
        while True:
            item = ch.read_item(TEXT)
            if item[:3] == b"EX:" and len(st.exclusions) < MAX_EXCLUSIONS:
                name = item[3:11]
                st.exclusions.append(display_safe(name) if st.hand_edits
                                     else name)
    except RunError:
        pass
    return True


COUNT_TEXT = re.compile(rb"[ \t]*[+-]?[0-9]+[ \t]*\Z")


def written_as_count(text):
    """Whether a number item's text is digits with an optional sign, blanks
    and tabs around them allowed."""
    return COUNT_TEXT.match(text) is not None


def read_record(ch):
    return Door(ch.read_item(TEXT), ch.read_item(INTEGER),
                ch.read_item(INTEGER), ch.read_item(TEXT), ch.read_item(TEXT))


def load_statistics(board, st):
    data = read_dos_file(board, b"VENKALO.DAT")
    if data is None:
        return
    st.statistics_found = True
    load_table(data, st)


def load_table(data, st):
    """Loads VENKALO.DAT's bytes into st.doors by the run's rules."""
    if st.hand_edits:
        load_checked_records(data, st)
    else:
        load_records(data, st)


def load_records(data, st):
    """Loads records until a read fails; any failure but the end of the
    file, or a whole record past the 80th, keeps the file as VENKALO.BAK."""
    ch = Channel(data)
    try:
        while True:
            door = read_record(ch)
            if len(st.doors) == MAX_DOORS:
                st.damaged_statistics = True
                return
            safe_dates(st, door)
            st.doors.append(door)
    except RunError as e:
        if e.number != 62:
            st.damaged_statistics = True


def safe_dates(st, door):
    """A loaded date is made safe to show as a name is; one that changes
    keeps the file as VENKALO.BAK."""
    last, first = display_safe(door.last), display_safe(door.first)
    if (last, first) != (door.last, door.first):
        door.last, door.first = last, first
        st.damaged_statistics = True


RECORD_KINDS = (TEXT, INTEGER, INTEGER, TEXT, TEXT)


class CheckedRecord:
    """One record as read item by item, with what the reading saw.

    items: the values read, fewer than five when the file ended inside the
    record (an unreadable number stands as None); unreadable: a number item
    raised 6 or 13; off_line: one of the first four items was not ended by
    a comma, or the fifth not by a line end or the end of the file;
    odd_count: a count read whose text is not written as a count (only a
    whole record tells it: a trailing blank line is no record).
    """

    def __init__(self, ch):
        self.items, self.unreadable, self.off_line = [], False, False
        self.odd_count = False
        for k, kind in enumerate(RECORD_KINDS):
            try:
                value = ch.read_item(kind)
            except RunError as e:
                if e.number == 62:
                    return
                if e.number not in (6, 13):
                    raise
                value, self.unreadable = None, True
            if kind == INTEGER and value is not None:
                self.odd_count |= not written_as_count(ch.last_raw)
            proper = ("comma",) if k < 4 else ("line", "end")
            self.off_line |= ch.item_end not in proper
            self.items.append(value)

    def complete(self):
        return len(self.items) == len(RECORD_KINDS)

    def door(self):
        return Door(*self.items)

    def keeps_backup(self):
        """Whether this record alone makes the old file worth keeping."""
        if self.unreadable:
            return True
        if self.complete():
            return self.off_line or self.odd_count
        return len(self.items) > 0 and self.items[0] != b""


def load_checked_records(data, st):
    """Loads the records by the item rules; a record with an unreadable
    number is dropped and loading goes on. The file is kept as VENKALO.BAK
    when a record was dropped or misaligned, a record cut short by the end
    holds a name, bytes follow a 0x1A, or more than 80 records are whole.
    It is also kept when an item was cut at LONGEST bytes, or a loaded name
    changed as it entered the table (display_safe). A byte-order mark at the
    start is dropped first."""
    data = without_byte_order_mark(data)
    cut = data.find(b"\x1a")
    if 0 <= cut < len(data) - 1:
        st.damaged_statistics = True
    ch = Channel(data, has_unix_lines(data))
    while True:
        record = CheckedRecord(ch)
        if record.keeps_backup() or ch.cut:
            st.damaged_statistics = True
        if not record.complete():
            return
        if record.unreadable:
            continue
        if len(st.doors) == MAX_DOORS:
            st.damaged_statistics = True
            return
        door = record.door()
        safe = display_safe(door.name)
        if safe != door.name:
            door.name = safe
            st.damaged_statistics = True
        safe_dates(st, door)
        st.doors.append(door)


# ---------------------------------------------------------- door table

def date_key(d):
    return d[-2:] + d[:2] + d[3:5]


def key_value(k):
    try:
        return text_value(k)
    except RunError:
        return 0.0


def record_visit(st, name, minutes, date):
    for door in st.doors:
        if door.name == name:
            door.times = sat16(door.times + 1)
            door.minutes = sat16(door.minutes + minutes)
            date_door(st, door, date)
            return
    if len(st.doors) < MAX_DOORS:
        door = Door(name, 1, minutes)
        st.doors.append(door)
        date_door(st, door, date)


def date_door(st, door, date):
    """The dates a visit moves: none when it has no date. Else the first
    date when unknown or later; the last date at the door's first dated
    visit of the run whatever its value, after that when not later; the
    latest key, new doors' visits too, when lower."""
    if date == b"":
        return
    key = date_key(date)
    if door.first == b"" or key_value(key) < key_value(date_key(door.first)):
        door.first = date
    if not door.dated or key_value(key) >= key_value(date_key(door.last)):
        door.last = date
        door.dated = True
    if key_value(key) > key_value(st.latest_key):
        st.latest_key = key


def record_held(st):
    """The visits held for the run's first date, in the order closed, with
    the date the run has now (empty at the end of the scanning)."""
    held, st.held = st.held, []
    for name, minutes in held:
        record_visit(st, name, minutes, st.date)


def settle_latest_key(st):
    """With no dated visit in the run, the latest date is the greatest last
    date in the table (the first of the greatest)."""
    if st.latest_key != b"":
        return
    best = None
    for door in st.doors:
        if door.last == b"":
            continue
        if best is None or key_value(date_key(door.last)) > key_value(date_key(best)):
            best = door.last
    if best is not None:
        st.latest_key = date_key(best)


# -------------------------------------------------------------- scanner

def log_name(base, node):
    digits = str(node)
    return base + (digits if node < 10 else digits[-2:]).encode()


def position(line, phrase):
    return line.find(phrase) + 1


def minute_of_day(t):
    hours = round_to_integer(text_value(t[:2]) * 60)
    minutes = round_to_integer(text_value(t[-2:]))
    return minutes + hours


def close_visit(st):
    st.door_open = False
    st.back = False
    if st.door_name:
        name = st.door_name
        if st.hand_edits:
            name = display_safe(name.replace(b'"', b"'"))
        if st.date == b"":
            st.held.append((name, st.pending))
        else:
            record_visit(st, name, st.pending, st.date)
    st.pending = 0


def close_by_times(st):
    opened = minute_of_day(st.open_time)
    back = minute_of_day(st.back_time)
    if back < opened:
        back += 1440
    st.pending = back - opened
    close_visit(st)


def close_by_separator(st):
    line = st.window[0]
    m = position(line, b"MINUTES USED")
    st.pending = round_to_integer(text_value(line[m + 13:m + 16]))
    close_visit(st)


def note_door_opened(st, line):
    p = position(line, b"(")
    q = position(line, b")")
    count = q - p - 1
    if count < 0:
        raise RunError(5)
    st.door_name = line[p:p + count]
    a = position(line, b") AT ")
    st.open_time = line[a + 4:a + 9]
    st.door_open = True


def note_back_from_dos(st, line):
    f = position(line, b"FROM DOS AT")
    st.back_time = line[f + 11:f + 16]
    st.back = True


def examine_line(st, line):
    if len(line) >= 6 and line[2:3] == b"-" and line[5:6] == b"-":
        st.date = display_safe(line[:8])
        record_held(st)
    if st.door_open and st.back:
        close_by_times(st)
    if st.door_open and b"BACK FROM DOS" in line:
        note_back_from_dos(st, line)
    if st.door_open and not st.back and b"*" * 14 in line:
        close_by_separator(st)
    if b"OPENED DOOR (" in line:
        left = st.door_open and not st.back
        note_door_opened(st, line)
        # The visit still open is left uncounted: the new opening takes its
        # place (by a log of its own, or the first opening of the next).
        if left:
            st.uncounted["ended by next log" if st.open_from_earlier_log else "opened again"] += 1
        st.open_from_earlier_log = False


def scan_caller_log(board, st, node):
    data = read_dos_file(board, log_name(st.base_path, node))
    if data is None:
        return
    st.logs_found += 1
    st.open_from_earlier_log = st.door_open
    ch = Channel(data, st.hand_edits and has_unix_lines(data))
    w = st.window
    while True:
        w[0], w[1] = w[1], w[2]
        try:
            w[2] = upper_case(ch.read_line())
            examine_line(st, w[2])
        except RunError as error:
            # A scan that stops before the log's end: at a line that stops
            # it, or at a 0x1A with more of the log behind it.
            mark = data.find(b"\x1a")
            if error.number != 62 or 0 <= mark < len(data) - 1:
                st.scans_stopped += 1
            return


# ------------------------------------------------------------ day count

def date_parts(d):
    month = round_to_integer(text_value(d[:2]))
    day = round_to_integer(text_value(d[3:5]))
    year = round_to_integer(text_value(d[-2:]))
    return year, day + sum(MONTH_DAYS[:max(0, min(month - 1, 12))])


def day_count(first, last):
    year_f, day_f = date_parts(first)
    year_l, day_l = date_parts(last)
    if year_l < year_f:
        year_l += 100
    days = sat16((year_l - year_f) * 365 + day_l - day_f)
    return 1 if days == 0 else days


def latest_date_text(key):
    return key[2:4] + b"-" + key[-2:] + b"-" + key[:2]


def times_per_day(st, door):
    days_used = day_count(door.first, door.last)
    if st.latest_key == b"":
        return days_used, f32(door.times / days_used)
    d = day_count(door.first, latest_date_text(st.latest_key))
    return days_used, f32(door.times / d)


def rank_doors(st):
    rates = [times_per_day(st, door)[1] for door in st.doors]
    table = list(zip(rates, st.doors))
    end = len(table)
    while True:
        last_exchange = 0
        for k in range(end - 1):
            if table[k][0] < table[k + 1][0]:
                table[k], table[k + 1] = table[k + 1], table[k]
                last_exchange = k + 1
        if last_exchange == 0:
            break
        end = last_exchange
    st.doors = [door for _, door in table]


# --------------------------------------------------------------- report

class ReportStream:
    def __init__(self):
        self.out = bytearray()
        self.column = 0

    def piece(self, text):
        if self.column != 0 and self.column + len(text) > 80:
            self.line_end()
        self.out += text
        self.column += len(text)

    def field(self, pattern, value):
        text = format_field(pattern, value)
        self.out += text
        self.column += len(text)

    def line_end(self):
        self.out += b"\r\n"
        self.column = 0


SIDE = b"\xb3"


def print_report_header(st, rs):
    rs.piece(b"    PCBoard  DOOR  Statistics  Reporting for Node(s) ")
    rs.piece(st.node_range)
    rs.line_end()
    for p in (b"    ", b"VENKALO ", b"1.3", b" ", SIDE, b" ", b"09/17/92"):
        rs.piece(p)
    rs.line_end()
    rs.piece(b"    Latest Updates available at ")
    rs.piece(b"the VENKALO project")
    rs.line_end()
    for p in (b"@X00", b"@X1F", b"\xd5", b"\xcd" * 63, b"\xb8"):
        rs.piece(p)
    rs.line_end()
    rs.piece(SIDE + b"                Statistics started as of ")
    rs.piece(st.start_date)
    rs.piece(b"              " + SIDE)


TABLE_HEAD = (
    SIDE + b"Door - Name  Times  Hr:Mi   1ST Date   LST Date  Days   Times  "
    + SIDE,
    SIDE + b"Description  Used   Used     opened     opened   used   a day  "
    + SIDE,
)


def door_time_text(st, rs, m):
    if m >= 60:
        hours = f32(m / 60)
        s = single_text(hours)
        minutes = 0.0
        if b"." in s:
            minutes = f32(text_value(s[s.index(b"."):]) * 60)
        hours = float(math.floor(hours))
        rs.field("#,###", hours)
        rs.piece(b":")
        rs.field("##", minutes)
        st.total_hours = sat16(round(f32(st.total_hours + hours)))
        st.total_minutes = f32(st.total_minutes + minutes)
    else:
        rs.piece(b"     :")
        rs.field("##", m)
        st.total_minutes = f32(st.total_minutes + m)


def total_time_text(st, rs):
    if st.total_minutes >= 61:
        s = single_text(f32(st.total_minutes / 60))
        if b"." in s:
            hours_text, minutes_text = s[:s.index(b".")], s[s.index(b"."):]
        else:
            hours_text, minutes_text = s, b"00"
        carried = round_to_integer(text_value(hours_text))
        st.total_hours = sat16(st.total_hours + carried)
        st.total_minutes = f32(text_value(minutes_text) * 60)
    rs.field("#,###", st.total_hours)
    rs.piece(b":")
    rs.field("##", st.total_minutes)


def print_row(st, rs, door):
    rs.piece(SIDE)
    if len(door.name) > 8:
        rs.piece(door.name[:8])
    else:
        rs.piece(door.name)
        rs.piece(b" " * (8 - len(door.name)))
    rs.piece(b"   ")
    rs.field("##,###", door.times)
    door_time_text(st, rs, door.minutes)
    rs.piece(b"   ")
    rs.piece(door.first or b" " * 8)
    rs.piece(b"   ")
    rs.piece(door.last or b" " * 8)
    days_used, rate = times_per_day(st, door)
    rs.field("##,###", days_used)
    rs.piece(b"  ")
    rs.field("###.##", rate)
    rs.piece(b"  " + SIDE)
    rs.line_end()


def print_report_table(st, rs):
    rs.piece(SIDE + b"             Total  Total                       Total")
    rs.piece(b"  1st-Cur " + SIDE)
    rs.line_end()
    for line in TABLE_HEAD:
        rs.piece(line)
        rs.line_end()
    for p in (b"\xc3", b"\xc4" * 63, b"\xb4"):
        rs.piece(p)
    rs.line_end()
    for door in st.doors:
        if door.name in st.exclusions:
            continue
        print_row(st, rs, door)
        st.times_total = sat16(st.times_total + door.times)
    for p in (b"\xc0", b"\xc4" * 63, b"\xd9"):
        rs.piece(p)
    rs.line_end()
    rs.piece(b"@XFF")
    rs.line_end()
    rs.piece(b" TOTALS    ")
    rs.field("###,###", st.times_total)
    total_time_text(st, rs)


def needs_quotes(name):
    """Whether a name must be saved between double quotes to load back as
    itself: it holds a comma, CR or LF, begins with a blank, a tab or a
    byte-order mark (dropped from the file's start), or ends with a blank. A
    name holding a double quote cannot be quoted."""
    if b'"' in name:
        return False
    return (any(c in name for c in b",\r\n") or name[:1] in (b" ", b"\t")
            or name.startswith(b"\xef\xbb\xbf") or name.endswith(b" "))


def saved_name(st, name):
    if st.hand_edits and needs_quotes(name):
        return b'"' + name + b'"'
    return name


def statistics_bytes(st):
    out = bytearray()
    for d in st.doors:
        out += saved_name(st, d.name) + b"," + int_text(d.times) + b" ,"
        out += int_text(d.minutes)
        out += b" ," + d.last + b"," + d.first + b"\r\n"
    return bytes(out)


class RunResult:
    """What a run leaves: the report, and the files it (re)writes.

    statistics is None when VENKALO.DAT is left untouched; backup is the
    content that VENKALO.BAK must hold when the run creates it, else None;
    doors is the table that was saved.
    """

    def __init__(self, report, statistics=None, backup=None, doors=(), whole=False):
        self.report, self.statistics, self.backup = report, statistics, backup
        self.doors = list(doors)
        # The visits the counting rules left uncounted, by why.
        self.uncounted = {"open at end": 0, "ended by next log": 0, "opened again": 0}
        # Whether the run did its whole job up to its save: under --strict
        # a run that did not saves nothing and exits 1.
        self.whole = whole


def run_board(board, hand_edits=False):
    st = RunState(hand_edits)
    if not read_configuration(board, st):
        return RunResult(b"VENKALO.CFG file not found\r\n")
    load_statistics(board, st)
    rs = ReportStream()
    print_report_header(st, rs)
    node_count = configured_node_count(st)
    for node in range(1, node_count + 1):
        scan_caller_log(board, st, node)
    if st.door_open:
        st.uncounted["open at end"] += 1
    record_held(st)
    settle_latest_key(st)
    rank_doors(st)
    print_report_table(st, rs)
    backup = None
    if st.damaged_statistics:
        backup = read_dos_file(board, b"VENKALO.DAT")
    whole = (st.items >= 3 and st.node_count_whole and st.logs_found > 0
             and st.scans_stopped == 0 and not st.damaged_statistics)
    result = RunResult(bytes(rs.out), statistics_bytes(st), backup, st.doors, whole)
    result.uncounted = st.uncounted
    return result


def loaded_statistics(data, hand_edits=True):
    """The table that a VENKALO.DAT holding data loads into, and whether the
    load would keep the file as VENKALO.BAK."""
    st = RunState(hand_edits)
    load_table(data, st)
    return st.doors, st.damaged_statistics


def configured_node_count(st):
    try:
        return round_to_integer(st.node_count)
    except RunError:
        return 0


def main(argv):
    hand_edits = "--hand-edits" in argv[1:2]
    args = argv[2:] if hand_edits else argv[1:]
    if len(args) != 1:
        sys.stderr.write("usage: venkalo_model.py [--hand-edits] BOARD_DIR\n")
        return 2
    result = run_board(args[0], hand_edits)
    sys.stdout.buffer.write(result.report)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
