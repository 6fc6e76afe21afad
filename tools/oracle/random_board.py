"""Writes a random board into a directory from a seed: VENKALO.CFG, an
optional VENKALO.DAT and the nodes' caller logs, realistic board days with
occasional damage.

With --hand-edits the board is also edited as a sysop might: Unix line ends
in VENKALO.CFG and VENKALO.DAT (with a CR in or just past their first
64 KiB), misaligned, cut-short and out-of-range records, 0x1A bytes, and
door names with commas, double quotes, outer blanks, tabs and line feeds.
With it, too, callers' text turns hostile: door names holding colour
codes, display macros and control bytes (in the logs, VENKALO.DAT and the
EX: items), and lines and items longer than the longest kept (32,767 bytes).
Without it the boards are those of earlier versions but for the shapes of
their dates, drawn from a stream of their own (date_shapes): visits closed
before a log's first date, logs with no date at all, a node whose clock
is far off, dates holding control bytes and "@", nights with no visit, new
doors dated after every other visit, and stored dates that are empty, far
off or hostile.

Usage: random_board.py [--hand-edits] SEED DIRECTORY
"""

import os
import math
import random
import struct
import sys

import venkalo_model

MONTH_DAYS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
DOORS = [b"MAIL", b"TRIVIA", b"GAMES", b"LORD", b"TW2002", b"BRE", b"CHESS",
         b"POKER", b"QWK", b"BLUEWAVE", b"USURPER", b"SRE", b"FE",
         b"GALACTIC", b"SOLAR REALMS", b"DOOR 1", b"OOII", b"ARROWBRIDGE"]
CALLERS = [b"JOHN DOE", b"JANE ROE", b"SYSOP", b"MAX MUSTER", b"ANNA B",
           b"BOB SMITH"]
TOWNS = [b"SPRINGFIELD, IL", b"SHELBYVILLE, IL", b"CAPITAL CITY, IL"]
SEPARATOR = b"*" * 62


def chance(rng, p):
    return rng.random() < p


# ------------------------------------------------------------------ dates

class Clock:
    """A board's date (month, day, two-digit year) and minute of the day."""

    def __init__(self, rng):
        self.year = rng.choice([91, 92, 92, 93, 99])
        self.month = rng.randint(1, 12)
        self.day = rng.randint(1, MONTH_DAYS[self.month - 1])
        self.minute = rng.randint(0, 1439)

    def advance(self, minutes):
        self.minute += minutes
        while self.minute >= 1440:
            self.minute -= 1440
            self.next_day()

    def next_day(self):
        self.day += 1
        if self.day > MONTH_DAYS[self.month - 1]:
            self.day, self.month = 1, self.month + 1
            if self.month > 12:
                self.month, self.year = 1, (self.year + 1) % 100

    def date(self):
        return b"%02d-%02d-%02d" % (self.month, self.day, self.year)

    def time(self):
        return b"%02d:%02d" % divmod(self.minute, 60)


def random_date(rng):
    c = Clock(rng)
    return c.date()


def odd_date(rng):
    if chance(rng, 0.2):
        return (b"01-05-92 " + b"LONG" * 30)[:rng.randint(9, 90)]
    return rng.choice([b"", b"9-16-92", b"12-31-99", b"01-01-00",
                       b"13-01-92", b"00-05-92", b"hello", b"E9-99-19",
                       b"01-05-92 AND SOME MORE TEXT FOR A LONG DATE",
                       b"02-29-92", b"1-1-1", b"01-05-9", b"-1-05-92"])


# ------------------------------------------------------------ caller logs

def call_lines(rng, clock, node, doors):
    """One call, log-on line to separator, as a list of (kind, text)."""
    name = rng.choice(CALLERS)
    out = [("logon", b"%s (%s) (%d) %s (14400E) (G) %s" % (
        clock.date(), clock.time(), node, name, rng.choice(TOWNS)))]
    out.append(("event", b"      => CONNECT 14400/ARQ/V32/LAPM/V42BIS"))
    out.append(("event", b"      Caller Number: 1,061,%03d"
                % rng.randint(0, 999)))
    if chance(rng, 0.5):
        out.append(("event", b"      Support (1) Conference Joined"))
    used = 0
    dropped = False
    for _ in range(rng.choice([0, 1, 1, 1, 2, 2, 3])):
        gap = rng.randint(0, 20)
        clock.advance(gap)
        used += gap
        door = rng.choice(doors)
        out.append(("open", b"      Opened Door (%s) at %s" % (door,
                                                            clock.time())))
        stay = rng.choice([0, 1, 5, 14, 30, 45, 59, 60, 61, 89, 90, 125,
                           rng.randint(0, 240)])
        clock.advance(stay)
        used += stay
        if chance(rng, 0.15):
            dropped = True
            break
        out.append(("back", b"      Back from DOS at %s" % clock.time()))
    if not dropped and chance(rng, 0.3):
        out.append(("event", b"      (D) SOMEFILE.ZIP  Completed using Z"
                    b" (B)  T/E=1  CPS=1877"))
    clock.advance(rng.randint(0, 10))
    used += rng.randint(0, 3)
    out.append(("minutes", b"      Minutes Used: %d" % used))
    end = b"Carrier Lost" if dropped else b"Off Normally"
    out.append(("logoff", b"%s (%s) (%d) %s %s" % (
        clock.date(), clock.time(), node, name, end)))
    out.append(("separator", SEPARATOR))
    return out


def board_days(rng, node, doors):
    clock = Clock(rng)
    lines = []
    for _ in range(rng.randint(1, 14)):
        clock.advance(rng.choice([1, 5, 30, 90, 240, 600]))
        lines += call_lines(rng, clock, node, doors)
    return lines


DAMAGES = ["lower", "truncate", "lf", "nul", "cr_only", "no_paren",
           "empty_parens", "inner_paren", "no_at", "back_no_at",
           "odd_minutes", "letter_time", "short_separator", "both",
           "stray_back", "early_paren", "garbage_date", "short_date",
           "high_byte", "tab", "paren_before", "sep_and_open",
           "inner_separator", "minutes_at_end", "six_char_date",
           "trailing_blank_name"]


def damage_line(rng, kind, text, node):
    """A damaged version of one line: (text, line end)."""
    d = rng.choice(DAMAGES)
    end = b"\r\n"
    if d == "lower":
        text = text.lower()
    elif d == "truncate":
        text = text[:rng.randint(0, len(text))]
        return text, end
    elif d == "lf":
        end = b"\n"
    elif d == "nul":
        i = rng.randint(0, len(text))
        text = text[:i] + b"\x00" + text[i:]
    elif d == "cr_only":
        end = b"\r"
    elif d == "no_paren" and kind == "open":
        text = text.replace(b")", b"", 1)
    elif d == "empty_parens" and kind == "open":
        text = b"      Opened Door () at 12:00"
    elif d == "inner_paren" and kind == "open":
        text = text.replace(b"(", b"(X(", 1)
    elif d == "no_at" and kind == "open":
        text = text.replace(b") at ", b") ", 1)
    elif d == "back_no_at" and kind == "back":
        text = b"      Back from DOS"
    elif d == "odd_minutes" and kind == "minutes":
        text = b"      Minutes Used: " + rng.choice(
            [b"1234", b"-5", b"1E5", b"ab", b"  7", b"9E9", b"3.5", b"99999"])
    elif d == "letter_time" and kind in ("open", "back"):
        text = text[:-5] + b"ab:cd"
    elif d == "short_separator" and kind == "separator":
        text = b"*" * 13
    elif d == "both" and kind == "back":
        text += b" Opened Door (QWK) at 12:48"
    elif d == "stray_back":
        text = b"      Back from DOS at 01:02"
    elif d == "early_paren" and kind == "open":
        text = b"(N) " + text.lstrip()
    elif d == "garbage_date":
        text = b"AB-CD-EFGH GARBAGE"
    elif d == "short_date" and kind == "logon":
        text = text[:7]
    elif d == "high_byte" and kind == "open":
        text = text.replace(b"(", b"(\x8e", 1)
    elif d == "paren_before" and kind == "open":
        text = b"      ) " + text.lstrip()
    elif d == "sep_and_open":
        text = b"************** Opened Door (TRIVIA) at 12:00"
    elif d == "inner_separator" and kind == "separator":
        text = b"xx" + b"*" * 14 + b"xx"
    elif d == "minutes_at_end" and kind == "minutes":
        text = b"      Minutes Used"
        return text, end
    elif d == "six_char_date":
        return b"12-31-", end
    elif d == "trailing_blank_name" and kind == "open":
        text = text.replace(b")", b" )", 1)
    elif d == "tab":
        text = text.replace(b" ", b"\t", 1)
    return pad(text), end


def pad(text):
    return text[:62].ljust(62)


def align_to_block(rng, data):
    """Moves a CR onto the last byte of a channel block (its LF, if any,
    then starts the next block) by widening the line that holds it."""
    target = rng.choice([65535, 65534, 131071, 511]) + rng.choice([0, 0, 1])
    if len(data) <= target:
        data = bytes(data) + b"F" * (target + 100 - len(data)) + b"\r\n"
    i = data.rfind(b"\r", 0, target + 1)
    if i < 0:
        return data
    return data[:i] + b"F" * (target - i) + data[i:]


# ---------------------------------------------------------- date shapes

def undated_start(rng, node, doors):
    """A call in progress when the log was started: its visit closes before
    the log's first dated line."""
    door = rng.choice(doors)
    opened = b"      Opened Door (%s) at 04:33" % door
    if chance(rng, 0.5):
        return [("open", opened), ("back", b"      Back from DOS at 04:48"),
                ("minutes", b"      Minutes Used: 28")]
    return [("open", opened), ("minutes", b"      Minutes Used: 12"),
            ("event", b"      Goodbye"), ("separator", SEPARATOR)]


def undated_only(rng, node, doors):
    """A log without one dated line: its visits wait for a later node's."""
    lines = []
    for _ in range(rng.randint(1, 4)):
        lines += undated_start(rng, node, doors)
        if lines[-1][0] != "separator":
            lines.append(("separator", SEPARATOR))
    return lines


HOSTILE_DATES = [b"12-\x1b9-26", b"01-05-@X", b"@X-1F-26", b"0\x07-05-27",
                 b"01-0\x7f-27", b"\x1bc-\x0c\x07-\x08\x08", b"01-05-2\x00"]


def is_dated(text):
    return len(text) >= 6 and text[2:3] == b"-" and text[5:6] == b"-"


def with_date_shapes(drng, node, lines, doors):
    """The node's lines with date shapes of their own (see the module's
    description); drng draws them."""
    if chance(drng, 0.1):
        return undated_only(drng, node, doors)
    if chance(drng, 0.25):
        lines = undated_start(drng, node, doors) + lines
    if chance(drng, 0.08):
        # a clock whose battery died
        lines = [(k, b"01-01-80" + t[8:] if is_dated(t) else t)
                 for k, t in lines]
    out = []
    for kind, text in lines:
        if kind == "logon" and chance(drng, 0.03):
            # a caller's name holding a bare CR and a date's shape after it
            text = text[:21] + b"JOHN\r" + drng.choice(HOSTILE_DATES) + b" (14400E)"
        elif is_dated(text) and chance(drng, 0.03):
            text = drng.choice(HOSTILE_DATES) + text[8:]
        out.append((kind, text))
    return out


def without_doors(lines):
    """The calls of a night on which no door was opened."""
    return [(k, t) for k, t in lines if k not in ("open", "back")]


def late_new_door(drng, node):
    """A call, later than any other date of the board, to a new door."""
    date = drng.choice([b"12-31-99", b"12-30-99", b"01-01-80"])
    return [("logon", b"%s (23:50) (%d) LATE CALLER (14400E) (G) SPRINGFIELD"
             % (date, node)),
            ("open", b"      Opened Door (NEWDOOR) at 23:51"),
            ("back", b"      Back from DOS at 23:55"),
            ("minutes", b"      Minutes Used: 5"),
            ("logoff", b"%s (23:56) (%d) LATE CALLER Off Normally" % (date, node)),
            ("separator", SEPARATOR)]


STORED_DATE_RECORDS = [b"BLANK, 3 , 30 ,,\r\n", b"FAROFF, 5 , 50 ,01-01-80,01-02-92\r\n",
                       b"LATE98, 4 , 40 ,12-31-98,01-02-92\r\n",
                       b"CTRL, 2 , 20 ,01-0\x07-92,01-@1-92\r\n",
                       b"MAIL, 7 , 70 ,,01-03-92\r\n"]


def caller_log(rng, node, doors, drng=None, night=None):
    """The bytes of one node's caller log; drng draws its date shapes,
    night the shape of the whole night ("visitless", "late")."""
    shape = rng.random()
    if shape < 0.05:
        return b""
    lines = board_days(rng, node, doors)
    if shape > 0.93:
        for _ in range(rng.randint(10, 40)):
            lines += board_days(rng, node, doors)
    if chance(rng, 0.25):
        lines = lines[:rng.randint(1, len(lines))]
    if drng is not None:
        lines = with_date_shapes(drng, node, lines, doors)
        if night == "visitless":
            lines = without_doors(lines)
        elif night == "late" and chance(drng, 0.5):
            lines = lines + late_new_door(drng, node)
    damage = rng.choice([0, 0, 0.02, 0.05, 0.15, 0.3])
    out = bytearray()
    for kind, text in lines:
        if chance(rng, damage):
            text, end = damage_line(rng, kind, text, node)
        else:
            text, end = pad(text), b"\r\n"
        out += text + end
    if chance(rng, 0.05):
        i = rng.randint(0, len(out))
        out[i:i] = b"\x1a"
    if chance(rng, 0.1) and out.endswith(b"\r\n"):
        del out[-2:]
    if chance(rng, 0.08):
        return align_to_block(rng, out)
    return bytes(out)


# ------------------------------------------------------- statistics file

def number_item(rng, value, odd):
    """A numeric item as written, mostly as the program writes it."""
    if not chance(rng, odd):
        return b"%s%d " % (b"" if value < 0 else b" ", value)
    return rng.choice([b"%d" % value, b"  %d" % value, b"+%d" % value,
                       b"%d.5" % value, b"abc", b"%dabc" % value,
                       b"1\t2", b"3%", b"&HFF", b"1e2", b"-7", b"40000",
                       b"3.5%", b"", b"1 2", b"&HFFFF", b"32767", b"-32768",
                       b"13.5", b"12&", b"7!", b"0.5", b"1.5", b"2.5",
                       b"-0.5", b"32767.5", b"-32768.4", b"1e-5", b"&O777",
                       b"&777", b"&H8000", b"1D2", b"-\t5", b"- 5",
                       b"12345678901234567890", b"5 e 2", b"1E", b".5",
                       b"-32769", b"32768", b"\t7", b"7\t", b'"7"'])


def name_item(rng, name, odd):
    if not chance(rng, odd):
        return name
    return rng.choice([b"  " + name, name + b"  ", b'"A,B"', b"A,B", b"",
                       name.lower(), b"VERYLONGNAME", b'"' + name + b'"',
                       b"\t" + name, b'"OPEN QUOTE', b"NA ME",
                       b'"' + name + b' "', b"\x8e" + name, name + b"\t"])


def date_item(rng, date, odd):
    return odd_date(rng) if chance(rng, odd) else date


def dat_record(rng, name, odd, heavy):
    times = rng.choice([rng.randint(1, 300), 0, 1, 32767, 32766, -5,
                        rng.randint(1, 5000)])
    minutes = rng.choice([rng.randint(0, 3000), 0, 59, 60, 32767, 32700,
                          -10, rng.randint(0, 30000), rng.randint(0, 59),
                          rng.randint(60, 200)])
    if chance(rng, heavy):
        times, minutes = 32767, rng.choice([32767, 32767 - rng.randint(0, 59)])
    first = random_date(rng)
    last = rng.choice([first, random_date(rng), random_date(rng)])
    items = [name_item(rng, name, odd), number_item(rng, times, odd),
             number_item(rng, minutes, odd), date_item(rng, last, odd),
             date_item(rng, first, odd)]
    if chance(rng, odd / 4):
        items.append(b"EXTRA")
    if chance(rng, odd / 4):
        items.pop()
    end = b"\n" if chance(rng, odd / 2) else b"\r\n"
    return b",".join(items) + end


def statistics_file(rng):
    if chance(rng, 0.05):
        return b""
    heavy = 0.0
    if chance(rng, 0.2):
        names = [b"D%02d" % i for i in range(1, rng.randint(20, 84))]
        heavy = rng.choice([0, 0, 0.5, 1])
    else:
        names = rng.sample(DOORS, rng.randint(1, len(DOORS)))
    odd = rng.choice([0, 0, 0.03, 0.1, 0.25])
    data = b"".join(dat_record(rng, n, odd, heavy) for n in names)
    if chance(rng, 0.1):
        data = data[:rng.randint(0, len(data))]
    if chance(rng, 0.05):
        i = rng.randint(0, len(data))
        data = data[:i] + b"\x1a" + data[i:]
    if chance(rng, 0.05):
        data += b"\r\n"
    if chance(rng, 0.05) and data.endswith(b"\r\n"):
        data = data[:-2]
    if chance(rng, 0.05):
        data = align_to_block(rng, data)
    return data


# ----------------------------------------------------------- configuration

LOG_LAYOUTS = [  # the first four are the common ones
    # (directory, file stem, base path as written in the configuration)
    (b"", b"CALLER", b"CALLER"),
    (b"", b"caller", b"CALLER"),
    (b"LOGS", b"CALLER", b"LOGS\\CALLER"),
    (b"logs", b"caller", b"LOGS\\CALLER"),
    (b"Logs", b"Caller", b"C:logs\\CALLER"),
    (b"LOGS", b"CALLER", b"logs/caller"),
    (b"LOGS", b"CALLER", b".\\LOGS\\CALLER"),
    (b"LO,GS", b"CALLER", b'"LO,GS\\CALLER"'),
    (b"LO,GS", b"CALLER", b"LO,GS\\CALLER"),
    (b"LOGS", b"CALLER", b"LOGS\\CALL*"),
]


def random_single_text(rng):
    """Any finite single, written with enough digits to read back exactly."""
    while True:
        value = struct.unpack("<f", struct.pack("<I", rng.getrandbits(32)))[0]
        if math.isfinite(value):
            return (b"%.9g" % value).replace(b"e", rng.choice([b"e", b"E", b"D"]))


def node_count_item(rng, nodes):
    if chance(rng, 0.85):
        return b"%d" % nodes
    if chance(rng, 0.35):
        return random_single_text(rng)
    return rng.choice([b"2.5", b"0", b"-1", b"40000", b"abc", b" 3 ",
                       b"3.7", b"1e1", b"4%", b"2.5%", b"0.1", b"12",
                       b"110", b"1E10", b"2.50000001", b"1.23456789",
                       b"3.5", b"1.5", b"4.5", b"&H3", b"3!", b"3#", b"2D0",
                       b"  4  ", b"1e-8", b"123456789", b"-0", b"0.3",
                       b"3.14159265", b"1.1", b"0.0000012", b"32767.5",
                       b"-32768.6", b"99999999999999999999"])


def exclusion_items(rng):
    items = []
    for _ in range(rng.choice([0, 0, 1, 2, 3, 5])):
        items.append(rng.choice([
            b"EX:" + rng.choice(DOORS), b"ex:" + rng.choice(DOORS).lower(),
            b"EX:", b"EX:VERYLONGNAME", b" EX:" + rng.choice(DOORS),
            b"EX: " + rng.choice(DOORS), b"EX:" + rng.choice(DOORS).lower(),
            b"JUNK", b"", b"EX:D%02d" % rng.randint(1, 80)]))
    if chance(rng, 0.02):
        items += [b"EX:X%d" % i for i in range(105)] + [b"EX:" + DOORS[0]]
    return items


def configuration(rng, base, nodes):
    start = rng.choice([b"01-01-92"] * 6 + [
        b"", b"D" * 30, b"A LONG START DATE TEXT OF FORTY FIVE CHARS..",
        b'"01,01,92"', b"EX:TRIVIA", b"  01-01-92  ", b"X" * 100,
        b"S" * rng.randint(0, 120)])
    items = [start, base, node_count_item(rng, nodes)] + exclusion_items(rng)
    if chance(rng, 0.03):
        items.insert(rng.randint(0, 3), b"")
    layout = rng.random()
    if layout < 0.15:
        return b",".join(items) + b"\r\n"
    end = b"\n" if layout < 0.18 else b"\r\n"
    data = b"".join(i + end for i in items)
    if chance(rng, 0.03):
        data = data[:rng.randint(0, len(data))]
    return data


# ------------------------------------------------------------ hand edits

ODD_NAMES = [b"A,B", b"TW,2002", b"COMMA, ", b",", b" LEAD", b"  TWO LEAD",
             b"TRAIL ", b"TRAIL  ", b" ", b"\tTAB", b"TAB\t", b"\t LEAD",
             b"\t", b'SAY "HI"', b'"QUOTED"', b'"', b'" LEAD', b"LF\nIN",
             b"LF\n\rCR", b"X(Y", b"\x8eH"]


def with_odd_names(rng, doors):
    """The board's doors with some replaced by names that a plain save
    would not load back as themselves."""
    return [rng.choice(ODD_NAMES) if chance(rng, 0.4) else d for d in doors]


def saved_name(name):
    """A name as the program saves it: between double quotes when the item
    rules would not read it back otherwise, and it holds no double quote."""
    return b'"' + name + b'"' if venkalo_model.needs_quotes(name) else name


UNREADABLE_NUMBERS = [b" 40000 ", b"-32769", b" 32768 ", b"32767.5",
                      b"-32768.6", b"1e400", b"1D999", b"&H10000",
                      b"&H100000000", b"99999&", b"3.5%", b"3.0%", b"1E2%",
                      b"40000%", b"32768%", b"2.5&", b"1e3&", b"7.5\t%"]
ODD_NUMBERS = [b"-32768.5", b"32767.4", b"3%", b"12&", b"7!", b"&HFFFF",
               b"1e-400", b" 3 %", b"1\t2", b"+5", b"", b"abc", b"2O5",
               b"x225", b"2E2", b"12.7", b" 8 ", b"\t-3\t", b"- 5", b"07"]


def saved_record(rng, name):
    """The items of one record as the program would have saved it."""
    times = rng.choice([rng.randint(1, 300), 0, 32767, -5])
    minutes = rng.choice([rng.randint(0, 3000), 0, 59, 32767, -10])
    first = random_date(rng)
    last = rng.choice([first, random_date(rng)])
    return [saved_name(name), b"%s%d " % (b"" if times < 0 else b" ", times),
            b"%s%d " % (b"" if minutes < 0 else b" ", minutes), last, first]


def edit_records(rng, records):
    """Applies one hand edit to a list of records (lists of items, or None
    for a line of its own)."""
    edit = rng.choice(["missing_comma", "blank_line", "blank_line",
                       "sixth_item", "fifth_missing", "unreadable_number",
                       "unreadable_number", "odd_number", "blanks_line",
                       "quoted_name"])
    k = rng.randrange(len(records))
    record = records[k]
    if edit == "blank_line":
        records.insert(rng.randint(1, len(records)),
                       None if chance(rng, 0.8) else [b"  "])
    elif record is None:
        return
    elif edit == "missing_comma" and len(record) >= 2:
        i = rng.randrange(len(record) - 1)
        record[i:i + 2] = [record[i] + rng.choice([b"", b" "]) + record[i + 1]]
    elif edit == "sixth_item":
        record.append(rng.choice([b"EXTRA", b"", b" 7 "]))
    elif edit == "fifth_missing":
        record.pop()
    elif edit == "unreadable_number" and len(record) >= 3:
        record[rng.choice([1, 2])] = rng.choice(UNREADABLE_NUMBERS)
        if chance(rng, 0.2) and len(record) >= 3:
            record[rng.choice([1, 2])] = rng.choice(UNREADABLE_NUMBERS)
    elif edit == "odd_number" and len(record) >= 3:
        record[rng.choice([1, 2])] = rng.choice(ODD_NUMBERS)
    elif edit == "blanks_line":
        records.insert(k, [rng.choice([b"   ", b"\t", b"\x00"])])
    elif edit == "quoted_name":
        record[0] = rng.choice([b'"A,B"', b'"  PADDED  "', b'"OPEN', b'A"B',
                                b'"' + record[0] + b'"  '])


def pad_line_to(data, line, offset):
    """Widens line number `line` (from 0) of LF-ended data with blanks at its
    start, so that its LF stands at `offset`; blanks in front of an item
    are skipped. Returns None when the data has too few lines."""
    ends = [i for i, c in enumerate(data) if c == 0x0A][:line + 1]
    if len(ends) <= line:
        return None
    start = ends[line - 1] + 1 if line else 0
    width = offset - ends[line]
    if width < 0:
        return None
    return data[:start] + b" " * width + data[start:]


def with_line_ends(rng, data):
    """CR LF data given other line ends: LF only, LF only with a CR in the
    first 64 KiB, or with a CR (alone or before an LF) near or past the
    64 KiB mark."""
    style = rng.choice(["crlf", "lf", "lf", "lf", "cr_in_block",
                        "cr_near_mark", "cr_near_mark", "lone_cr_past_mark"])
    if style == "crlf":
        return data
    lf = data.replace(b"\r\n", b"\n")
    if style == "lf":
        return lf
    if style == "cr_in_block":
        ends = [i for i, c in enumerate(lf) if c == 0x0A]
        if not ends:
            return lf + b"\r"
        i = rng.choice(ends)
        return lf[:i] + rng.choice([b"\r", b"\r\r", b"\n\r"]) + lf[i:]
    mark = 65536 + rng.choice([-2, -1, -1, 0, 0, 1])
    padded = pad_line_to(lf, rng.choice([1, 1, 0]), mark)
    if padded is None:
        return lf
    if style == "cr_near_mark":
        return padded[:mark] + b"\r" + padded[mark:]
    i = rng.randint(65536, max(65536, len(padded)))
    return padded[:i] + b"\r" + padded[i:]


def with_byte_order_mark(rng, data):
    """The file as an editor that saves UTF-8 with a byte-order mark leaves
    it, now and then."""
    if chance(rng, 0.1):
        return venkalo_model.BYTE_ORDER_MARK + data
    return data


def with_unix_log_lines(rng, log):
    """A caller log copied through a Unix tool, now and then: LF line ends
    throughout, or up to about the 64 KiB mark (CR LF after it), or with
    one CR LF or a lone CR left in the first 64 KiB (read as it stands)."""
    if not chance(rng, 0.2):
        return log
    style = rng.choice(["lf", "lf", "lf", "to_mark", "crlf_left", "cr_left"])
    lf = log.replace(b"\r\n", b"\n")
    if style == "lf":
        return lf
    if style == "to_mark":
        mark = 65536 + rng.randint(-40, 40)
        return log[:mark].replace(b"\r\n", b"\n") + log[mark:]
    ends = [i for i, c in enumerate(lf[:65536]) if c == 0x0A]
    if not ends:
        return lf
    i = rng.choice(ends)
    return lf[:i] + (b"\r" if style == "crlf_left" else b"\r\r") + lf[i:]


def edited_statistics(rng, doors, dat):
    """A VENKALO.DAT that a sysop has edited: either the random file given,
    or one the program could have saved (the board's own door names
    included), then edited by hand."""
    if chance(rng, 0.25):
        return with_byte_order_mark(rng, with_line_ends(rng, dat))
    names = [d.replace(b'"', b"'") for d in doors]
    names += rng.sample(DOORS + ODD_NAMES, rng.randint(0, 6))
    if chance(rng, 0.1):
        names += [b"D%02d" % i for i in range(1, rng.randint(76, 84))]
    records = [saved_record(rng, n) for n in names]
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
        edit_records(rng, records)
    data = b"".join(b",".join(r) + b"\r\n" if r is not None else b"\r\n"
                    for r in records)
    for _ in range(rng.choice([0, 0, 1, 2])):
        data = edit_bytes(rng, data)
    return with_byte_order_mark(rng, with_line_ends(rng, data))


def edit_bytes(rng, data):
    edit = rng.choice(["trailing_empty_line", "no_last_line_end",
                       "sub_inside", "sub_at_end", "sub_then_more",
                       "cut_short"])
    if edit == "trailing_empty_line":
        return data + rng.choice([b"\r\n", b"\r\n\r\n", b"  \r\n"])
    if edit == "no_last_line_end":
        return data[:-2] if data.endswith(b"\r\n") else data
    if edit == "sub_inside":
        i = rng.randint(0, len(data))
        return data[:i] + b"\x1a" + data[i:]
    if edit == "sub_at_end":
        return data + b"\x1a"
    if edit == "sub_then_more":
        return data + b"\x1a" + rng.choice([b"\r\n", b"\x1a", b"JUNK"])
    return data[:rng.randint(0, len(data))]


def edited_configuration(rng, cfg):
    """VENKALO.CFG with other line ends or a byte-order mark, or left as
    it is."""
    if chance(rng, 0.4):
        return cfg
    if chance(rng, 0.15):
        cfg += b"\r\n"
    if chance(rng, 0.05):
        # Saved by an editor as "Unicode": no item reads as written.
        if chance(rng, 0.5):
            return b"\xff\xfe" + cfg.decode("latin-1").encode("utf-16-le")
        return b"\xfe\xff" + cfg.decode("latin-1").encode("utf-16-be")
    return with_byte_order_mark(rng, with_line_ends(rng, cfg))


# --------------------------------------------------------- hostile text

# Names a display file would act on: colour codes, macros, a screen clear,
# BEL, backspace, DEL and a bare LF.
HOSTILE_NAMES = [b"@X8F@X07", b"@HANGUP@", b"\x1b[2J", b"BEL\x07",
                 b"BS\x08\x08", b"@X0F", b"DEL\x7f", b"A@B", b"@", b"L\nF",
                 b"\x1b[0;1m", b"@CLS@", b"?X8F?X07", b"??"]
# Around the longest line or item the program keeps.
LONG_SIZES = [32766, 32767, 32768, 32769, 40000, 70000, 140000]


def with_hostile_names(rng, doors):
    return [rng.choice(HOSTILE_NAMES) if chance(rng, 0.3) else d
            for d in doors]


def long_line(rng):
    """A line longer than most: plain bytes, a door opening whose name
    reaches past the longest line or stays inside it, or blanks."""
    size = rng.choice(LONG_SIZES) + rng.randint(-30, 0)
    shape = rng.choice(["plain", "door", "door_short", "blanks"])
    if shape == "plain":
        return b"L" * size
    if shape == "blanks":
        return b" " * size
    name = b"N" * (size if shape == "door" else rng.randint(30000, 32700))
    return b"      Opened Door (" + name + b") at 12:00"


def with_long_lines(rng, data):
    """Caller-log bytes with a long line put in at a line start."""
    ends = [i + 2 for i in range(len(data) - 1) if data[i:i + 2] == b"\r\n"]
    at = rng.choice([0] + ends)
    end = b"" if chance(rng, 0.1) and at == len(data) else b"\r\n"
    return data[:at] + long_line(rng) + end + data[at:]


def hostile_statistics(rng, dat):
    """VENKALO.DAT with a hostile or a long name record added."""
    name = rng.choice(HOSTILE_NAMES + [b"N" * rng.choice(LONG_SIZES)])
    if chance(rng, 0.3):
        name = b'"' + name + b'"'
    record = name + b", 3 , 7 ,01-02-92,01-01-92\r\n"
    at = 0 if chance(rng, 0.5) or not dat.endswith(b"\r\n") else len(dat)
    return dat[:at] + record + dat[at:]


def hostile_configuration(rng, cfg):
    """VENKALO.CFG with a hostile EX: name or a long item at its end."""
    item = rng.choice([b"EX:" + rng.choice(HOSTILE_NAMES),
                       b"EX:" + b"X" * rng.choice(LONG_SIZES),
                       b"J" * rng.choice(LONG_SIZES)])
    return cfg + item + b"\r\n"


# ------------------------------------------------------------------ board

def write(directory, name, data):
    path = os.path.join(os.fsencode(directory), name)
    with open(path, "wb") as f:
        f.write(data)


def make_board(seed, directory, hand_edits=False):
    rng = random.Random(seed)
    # The hand edits draw from their own stream, so that the default boards
    # stay what they were.
    edits = random.Random("hand edits %d" % seed) if hand_edits else None
    hostile = random.Random("hostile %d" % seed) if hand_edits else None
    drng = random.Random("date shapes %d" % seed)
    night = drng.choice(["plain"] * 6 + ["visitless", "late", "late"])
    os.makedirs(directory, exist_ok=True)
    subdir, stem, base = rng.choice(LOG_LAYOUTS[:4] * 4 + LOG_LAYOUTS)
    nodes = rng.randint(1, 4)
    if not chance(rng, 0.03):
        name = rng.choice([b"VENKALO.CFG"] * 4 + [b"venkalo.cfg"])
        cfg = configuration(rng, base, nodes)
        if edits:
            cfg = edited_configuration(edits, cfg)
        if hostile and chance(hostile, 0.3):
            cfg = hostile_configuration(hostile, cfg)
        write(directory, name, cfg)
    doors = rng.sample(DOORS, rng.randint(1, 8))
    if edits:
        doors = with_odd_names(edits, doors)
    if hostile and chance(hostile, 0.4):
        doors = with_hostile_names(hostile, doors)
    if chance(rng, 0.6) or (edits and chance(edits, 0.75)):
        dat = statistics_file(rng)
        if edits:
            dat = edited_statistics(edits, doors, dat)
        if hostile and chance(hostile, 0.2):
            dat = hostile_statistics(hostile, dat)
        if chance(drng, 0.3):
            # in front of the records, behind a byte-order mark
            mark = 3 if dat.startswith(b"\xef\xbb\xbf") else 0
            dat = (dat[:mark] + b"".join(drng.sample(STORED_DATE_RECORDS,
                                                     drng.randint(1, 3)))
                   + dat[mark:])
        write(directory, b"VENKALO.DAT", dat)
    if chance(rng, 0.05):
        write(directory, b"VENKALO.BAK", b"AN OLD BACKUP\r\n")
    logdir = os.path.join(os.fsencode(directory), subdir)
    os.makedirs(logdir, exist_ok=True)
    for node in list(range(1, nodes + 2)) + [10, 12]:
        if chance(rng, 0.1) or (node > nodes + 1 and not chance(rng, 0.3)):
            continue
        log = caller_log(rng, node, doors, drng, night)
        if hostile and chance(hostile, 0.15):
            log = with_long_lines(hostile, log)
        if edits:
            log = with_unix_log_lines(edits, log)
        write(logdir, stem + b"%d" % node, log)


def main(argv):
    hand_edits = argv[1:2] == ["--hand-edits"]
    args = argv[2:] if hand_edits else argv[1:]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    make_board(int(args[0]), args[1], hand_edits)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
