"""Checks the reference model against the worked examples of the behaviour
it models: number forms, fields, items, day counts, hours and a whole row,
and the rules for hand-edited files.

The hand-edit tables also hold for the program: with VENKALO_BINARY set to
a venkalo binary, each case is run through it as well (a board with no
caller logs, so that the saved file is the loaded table in ranked order).
"""

import atexit
import os
import shutil
import subprocess
import tempfile
import unittest

import compare_run
import random_board
import venkalo_model as m


def single(x):
    return m.f32(x)


class NumberTextTest(unittest.TestCase):
    def test_single_forms(self):
        cases = [
            (1.5, b" 1.5"), (100 / 60, b" 1.666667"), (0.5, b" .5"),
            (4, b" 4"), (-3, b"-3"), (12345, b" 12345"),
            (61 / 60, b" 1.016667"), (125 / 60, b" 2.083333"),
            (32767 / 60, b" 546.1166"), (-0.25, b"-.25"),
            (1234567, b" 1234567"), (10000000, b" 1E+07"),
            (12345678, b" 1.234568E+07"), (0.0000012, b" .0000012"),
            (0.00000015, b" 1.5E-07"), (0.1, b" .1"), (-0.0, b" 0"),
            (0.01234567, b" 1.234567E-02"), (599 / 60, b" 9.983334"),
            (1439 / 60, b" 23.98333"),
        ]
        for value, text in cases:
            with self.subTest(value=value):
                self.assertEqual(m.single_text(single(value)), text)

    def test_integer_forms(self):
        for value, text in [(4, b" 4"), (-3, b"-3"), (0, b" 0"),
                            (-32768, b"-32768"), (12345, b" 12345")]:
            self.assertEqual(m.int_text(value), text)


class TextValueTest(unittest.TestCase):
    def test_values(self):
        cases = [
            (b" .666667", 0.666667), (b"05", 5), (b"2", 2), (b"", 0),
            (b"920917", 920917), (b"12:05", 12), (b"  - 5", -5),
            (b"5 e 2", 500), (b"1E", 1), (b"&O17", 15), (b"&HFFFF", -1),
            (b"&H10", 16), (b"1 2", 12), (b"1-2", 1), (b"abc", 0),
            (b"3%", 3), (b"3 %", 3), (b"1\t2", 12), (b"&H", 0),
            (b"&H10000", 65536), (b"&HFFFFFFFF", -1), (b"1.2.3", 1.2),
            (b"1,5", 1), (b"2.5D1", 25), (b"12&", 12), (b"7!", 7),
        ]
        for text, value in cases:
            with self.subTest(text=text):
                self.assertEqual(m.text_value(text), value)

    def test_failures(self):
        for text, number in [(b"1e400", 6), (b"3.5%", 13), (b"3.0%", 13),
                             (b"3.5 %", 13), (b"40000%", 13),
                             (b"&H100000000", 6), (b"1E2%", 13)]:
            with self.subTest(text=text):
                with self.assertRaises(m.RunError) as caught:
                    m.text_value(text)
                self.assertEqual(caught.exception.number, number)

    def test_eighteen_digits_count(self):
        self.assertEqual(m.text_value(b"1234567890123456789"),
                         1234567890123456700.0)


class RoundToIntegerTest(unittest.TestCase):
    def test_halves_to_even_and_range(self):
        for value, result in [(0.5, 0), (1.5, 2), (2.5, 2), (-1.5, -2),
                              (3.5, 4), (-0.5, 0), (32767.4, 32767),
                              (-32768.5, -32768)]:
            self.assertEqual(m.round_to_integer(value), result)
        with self.assertRaises(m.RunError):
            m.round_to_integer(32767.5)


class FormatFieldTest(unittest.TestCase):
    def test_table(self):
        S = single
        cases = [
            ("##", 0, " 0"), ("##", 5, " 5"), ("##", 59, "59"),
            ("##", 100, "%100"), ("##", -5, "-5"), ("##", -10, "%-10"),
            ("##", S(0.5), " 1"), ("##", S(2.5), " 3"),
            ("##", S(40.00002), "40"), ("##", S(39.99998), "40"),
            ("##", S(99.5), "%100"), ("##", S(-0.49), "-0"),
            ("#,###", 0, "    0"), ("#,###", 546, "  546"),
            ("#,###", 1000, "1,000"), ("#,###", 9999, "9,999"),
            ("#,###", 10000, "%10,000"), ("#,###", -999, " -999"),
            ("#,###", -1000, "%-1,000"), ("#,###", S(999.5), "1,000"),
            ("##,###", 0, "     0"), ("##,###", 1234, " 1,234"),
            ("##,###", 32767, "32,767"), ("##,###", -9999, "-9,999"),
            ("##,###", -32768, "%-32,768"), ("###,###", 12345, " 12,345"),
            ("###,###", -32768, "-32,768"), ("###.##", S(0), "  0.00"),
            ("###.##", S(0.5), "  0.50"), ("###.##", S(1 / 3), "  0.33"),
            ("###.##", S(2 / 3), "  0.67"), ("###.##", S(0.125), "  0.13"),
            ("###.##", S(123.456), "123.46"),
            ("###.##", S(999.999), "%1000.00"),
            ("###.##", S(-1.5), " -1.50"),
            ("###.##", S(-99.999), "%-100.00"), ("###.##", 5, "  5.00"),
            ("###.##", S(0.005), "  0.00"), ("###.##", S(-0.001), " -0.00"),
            ("##", S(-0.0), " 0"),
        ]
        for pattern, value, text in cases:
            with self.subTest(pattern=pattern, value=value):
                self.assertEqual(m.format_field(pattern, value),
                                 text.encode())


class ChannelTest(unittest.TestCase):
    def items(self, data, kinds):
        ch = m.Channel(data)
        return [ch.read_item(k) for k in kinds]

    def test_record_line(self):
        T, I = m.TEXT, m.INTEGER
        ch = m.Channel(b"GAMES, 12 , 345 ,09-16-92,01-05-92\r\nNEXT")
        got = [ch.read_item(k) for k in (T, I, I, T, T)]
        self.assertEqual(got, [b"GAMES", 12, 345, b"09-16-92", b"01-05-92"])
        self.assertEqual(ch.read_item(T), b"NEXT")

    def test_item_rules(self):
        T, I, S = m.TEXT, m.INTEGER, m.SINGLE
        cases = [
            (b"\r\nX", [T, T], [b"", b"X"]),
            (b"\r\n", [I], [0]),
            (b"A,\r\nB", [T, T, T], [b"A", b"", b"B"]),
            (b"  X  ,Y", [T, T], [b"X", b"Y"]),
            (b'"A,B"  ,C', [T, T], [b"A,B", b"C"]),
            (b"1 2", [I, I], [1, 2]),
            (b"1 2", [T], [b"1 2"]),
            (b"1\t2", [I], [12]),
            (b"12.5,13.5,abc,12abc", [I, I, I, I], [12, 14, 0, 12]),
            (b"X" * 300, [T], [b"X" * 300]),
            (b"A\x00B", [T], [b"AB"]),
            (b"A\nB,C", [T, T], [b"AB", b"C"]),
            (b"A\n\x00\rB\r\n", [T], [b"AB"]),
            (b"\t \tX", [T], [b"X"]),
            (b'\t"Q,R"', [T, T], [b"Q", b'R"']),
            (b"2.5", [S], [2.5]),
            (b"-7 ,X", [I, T], [-7, b"X"]),
        ]
        for data, kinds, values in cases:
            with self.subTest(data=data):
                self.assertEqual(self.items(data, kinds), values)

    def test_end_of_file(self):
        for data in (b"   ", b"", b"A\x1aB,C"):
            ch = m.Channel(data)
            if data.startswith(b"A"):
                self.assertEqual(ch.read_item(m.TEXT), b"A")
            with self.assertRaises(m.RunError) as caught:
                ch.read_item(m.TEXT)
            self.assertEqual(caught.exception.number, 62)

    def test_overflowing_integer_item(self):
        with self.assertRaises(m.RunError) as caught:
            m.Channel(b"40000").read_item(m.INTEGER)
        self.assertEqual(caught.exception.number, 6)

    def test_lines(self):
        cases = [
            (b"   ", [b"   "]),
            (b"A\r\nB", [b"A", b"B"]),
            (b"A\nB\nC\r\nD", [b"A\nB\nC", b"D"]),
            (b"A\n\rB\r\n", [b"A\n\rB"]),
            (b"A\n\x00\rB\r\n", [b"A\n\rB"]),
            (b"A\x00B\r\rC", [b"AB", b"", b"C"]),
        ]
        for data, lines in cases:
            with self.subTest(data=data):
                ch = m.Channel(data)
                self.assertEqual([ch.read_line() for _ in lines], lines)
                with self.assertRaises(m.RunError):
                    ch.read_line()


class DayCountTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            (b"01-05-92", b"01-05-92", 1), (b"01-05-92", b"01-06-92", 1),
            (b"01-05-92", b"01-12-92", 7), (b"01-01-92", b"12-31-92", 364),
            (b"12-31-91", b"01-01-92", 1), (b"12-20-91", b"01-05-92", 16),
            (b"01-01-91", b"01-01-93", 730), (b"02-28-92", b"03-01-92", 1),
            (b"02-29-92", b"03-01-92", 1), (b"03-10-92", b"01-05-92", -64),
            (b"00-05-92", b"00-09-92", 4), (b"", b"01-05-00", 5),
            # year 00 after 99 counts as the next century
            (b"12-31-99", b"01-01-00", 1),
            # month above 12 adds a whole year of days
            (b"13-01-92", b"01-01-93", 0 + 1),
            # spans beyond 16 bits are clamped
            (b"01-01-00", b"01-01-99", 32767),
            # negative years stay below even with the century added
            (b"01-01-99", b"01-01--9", -8 * 365),
        ]
        for first, last, days in cases:
            with self.subTest(first=first, last=last):
                self.assertEqual(m.day_count(first, last), days)


class TimeTextTest(unittest.TestCase):
    def row(self, minutes):
        st, rs = m.RunState(), m.ReportStream()
        m.door_time_text(st, rs, minutes)
        return bytes(rs.out).decode()

    def test_rows(self):
        cases = [(0, "     : 0"), (30, "     :30"), (59, "     :59"),
                 (60, "    1: 0"), (61, "    1: 1"), (89, "    1:29"),
                 (90, "    1:30"), (100, "    1:40"), (120, "    2: 0"),
                 (125, "    2: 5"), (599, "    9:59"), (600, "   10: 0"),
                 (1439, "   23:59"), (32767, "  546: 7"),
                 (-5, "     :-5"), (-10, "     :%-10")]
        for minutes, text in cases:
            with self.subTest(minutes=minutes):
                self.assertEqual(self.row(minutes), text)

    def test_totals(self):
        cases = [(0, 59, "    0:59"), (0, 60, "    0:60"),
                 (0, 61, "    1: 1"), (0, 90, "    1:30"),
                 (2, 75, "    3:15"), (3, 120, "    5: 0"),
                 (5, 3599, "   64:59")]
        for hours, minutes, text in cases:
            with self.subTest(hours=hours, minutes=minutes):
                st, rs = m.RunState(), m.ReportStream()
                st.total_hours, st.total_minutes = hours, float(minutes)
                m.total_time_text(st, rs)
                self.assertEqual(bytes(rs.out).decode(), text)

    def totals_after(self, door_minutes):
        st, rs = m.RunState(), m.ReportStream()
        for minutes in door_minutes:
            m.door_time_text(st, rs, minutes)
        rows, hours = bytes(rs.out), st.total_hours
        rs = m.ReportStream()
        m.total_time_text(st, rs)
        return rows, hours, bytes(rs.out).decode()

    def test_whole_tables(self):
        rows, hours, total = self.totals_after([100, 125, 30])
        self.assertEqual(rows, b"    1:40    2: 5     :30")
        self.assertEqual(hours, 3)
        self.assertEqual(total, "    4:15")
        cases = [([90, 90], "    2:60"), ([89, 32], "    1:61"),
                 ([1439, 1439, 1439], "   71:57")]
        for door_minutes, text in cases:
            with self.subTest(door_minutes=door_minutes):
                self.assertEqual(self.totals_after(door_minutes)[2], text)


class RowTest(unittest.TestCase):
    def test_example_row(self):
        st, rs = m.RunState(), m.ReportStream()
        st.latest_key = b"920917"
        door = m.Door(b"GAMES", 12, 345, b"09-16-92", b"01-05-92")
        m.print_row(st, rs, door)
        self.assertEqual(
            bytes(rs.out),
            b"\xb3GAMES          12    5:45   01-05-92   09-16-92   254"
            b"    0.05  \xb3\r\n")

    def test_record_line_of_saved_file(self):
        st = m.RunState()
        st.doors = [m.Door(b"GAMES", 12, 345, b"09-16-92", b"01-05-92"),
                    m.Door(b"X", 0, -7, b"", b"")]
        self.assertEqual(m.statistics_bytes(st),
                         b"GAMES, 12 , 345 ,09-16-92,01-05-92\r\n"
                         b"X, 0 ,-7 ,,\r\n")


class RankingTest(unittest.TestCase):
    def ranked(self, doors, latest=b"920917"):
        st = m.RunState()
        st.latest_key = latest
        st.doors = [m.Door(n, t, 0, l, f) for n, t, l, f in doors]
        m.rank_doors(st)
        return [d.name for d in st.doors]

    def test_orders(self):
        cases = [
            # 10 uses in 9 days above 100 in 99
            ([(b"A", 100, b"09-17-92", b"06-10-92"),
              (b"B", 10, b"09-17-92", b"09-08-92")], [b"B", b"A"]),
            # equal rates keep their order
            ([(b"A", 2, b"09-17-92", b"09-15-92"),
              (b"B", 1, b"09-17-92", b"09-16-92"),
              (b"C", 3, b"09-17-92", b"09-14-92")], [b"A", b"B", b"C"]),
            # a negative divisor ranks last
            ([(b"N", 5, b"10-01-92", b"10-01-92"),
              (b"Z", 0, b"09-17-92", b"09-16-92")], [b"Z", b"N"]),
        ]
        for doors, order in cases:
            with self.subTest(order=order):
                self.assertEqual(self.ranked(doors), order)

    def test_empty_latest_key_divides_by_days_used(self):
        st = m.RunState()
        door = m.Door(b"A", 10, 0, b"01-06-92", b"01-01-92")
        self.assertEqual(m.times_per_day(st, door), (5, 2.0))


def board(files):
    d = tempfile.mkdtemp(prefix="venkalo-model-")
    atexit.register(shutil.rmtree, d, True)
    for name, data in files.items():
        path = os.path.join(d, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return d


class ConfigurationTest(unittest.TestCase):
    def config(self, data):
        st = m.RunState()
        self.assertTrue(m.read_configuration(board({"VENKALO.CFG": data}),
                                             st))
        return st

    def test_layouts(self):
        for data in (b"01-01-92\r\nC:\\BBS\\CALLER\r\n4\r\nEX:TRIVIA\r\n",
                     b"01-01-92,C:\\BBS\\CALLER,4,EX:TRIVIA\r\n"):
            st = self.config(data)
            self.assertEqual((st.start_date, st.base_path, st.node_count),
                             (b"01-01-92", b"C:\\BBS\\CALLER", 4.0))
            self.assertEqual(st.exclusions, [b"TRIVIA"])
            self.assertEqual(st.node_range, b"1 -  4")

    def test_exclusion_items(self):
        cases = [(b"ex:trivia", []), (b"EX:VERYLONGNAME", [b"VERYLONG"]),
                 (b"EX:", [b""]), (b"EX: TRIVIA", [b" TRIVIA"]),
                 (b" EX:TRIVIA ", [b"TRIVIA"]), (b"", [])]
        for item, names in cases:
            with self.subTest(item=item):
                st = self.config(b"D\r\nB\r\n1\r\n" + item + b"\r\n")
                self.assertEqual(st.exclusions, names)

    def test_shifted_and_odd_counts(self):
        st = self.config(b"\r\n01-01-92\r\nCALLER\r\n4\r\n")
        self.assertEqual((st.start_date, st.base_path, st.node_count),
                         (b"", b"01-01-92", 0.0))
        self.assertEqual(self.config(b"D,B,2.5").node_range, b"1 -  2.5")
        self.assertEqual(m.configured_node_count(self.config(b"D,B,2.5")), 2)
        self.assertEqual(m.configured_node_count(self.config(b"D,B,40000")),
                         0)
        self.assertEqual(self.config(b"D,B").node_range, b"")

    def test_more_than_99_exclusions(self):
        items = b"".join(b"EX:D%d\r\n" % i for i in range(120))
        st = self.config(b"D\r\nB\r\n1\r\n" + items)
        self.assertEqual(len(st.exclusions), 99)
        self.assertEqual(st.exclusions[-1], b"D98")


LINE = b"%-62s\r\n"


def log(*lines):
    return b"".join(LINE % l for l in lines)


class ScanTest(unittest.TestCase):
    def run_logs(self, logs, dat=None):
        files = {"VENKALO.CFG": b"01-01-92\r\nCALLER\r\n%d\r\n" % len(logs)}
        for i, data in enumerate(logs, 1):
            if data is not None:
                files["CALLER%d" % i] = data
        if dat is not None:
            files["VENKALO.DAT"] = dat
        d = board(files)
        result = m.run_board(d)
        st = m.RunState()
        m.load_statistics(d, st)
        return result, [(x.name, x.times, x.minutes, x.last, x.first)
                        for x in self.saved(result.statistics)]

    def saved(self, data):
        st = m.RunState()
        d = board({"VENKALO.DAT": data})
        m.load_statistics(d, st)
        return st.doors

    def test_visits(self):
        sep = b"*" * 62
        cases = [
            ("return", [log(b"09-06-93 (12:32) (3) X",
                            b"      Opened Door (MAIL) at 12:46",
                            b"      Back from DOS at 12:50", b"x")],
             [(b"MAIL", 1, 4, b"09-06-93", b"09-06-93")]),
            ("separator", [log(b"09-06-93 (12:32) (3) X",
                               b"      Opened Door (MAIL) at 12:46",
                               b"      Minutes Used: 15",
                               b"09-06-93 (13:00) (3) X Off", sep)],
             [(b"MAIL", 1, 15, b"09-06-93", b"09-06-93")]),
            ("midnight", [log(b"09-06-93 (23:40) (3) X",
                              b"      Opened Door (MAIL) at 23:50",
                              b"      Back from DOS at 00:10",
                              b"09-07-93 (00:11) (3) X Off")],
             [(b"MAIL", 1, 20, b"09-07-93", b"09-07-93")]),
            ("return ends a log", [
                log(b"09-06-93 (12:32) (3) X",
                    b"      Opened Door (MAIL) at 12:46",
                    b"      Back from DOS at 12:47"),
                log(b"09-08-93 (10:00) (1) Y")],
             [(b"MAIL", 1, 1, b"09-08-93", b"09-08-93")]),
            ("lower case, no bracket ends log", [
                log(b"09-06-93 (12:32) (3) x",
                    b"      opened door (qwk) at 12:46",
                    b"      back from dos at 12:49", b"",
                    b"      Opened Door (BROKEN at 12:50",
                    b"      Opened Door (LOST) at 12:51",
                    b"      Back from DOS at 12:52", b"")],
             [(b"QWK", 1, 3, b"09-06-93", b"09-06-93")]),
            ("reopened door replaces", [
                log(b"09-06-93 (12:32) (3) X",
                    b"      Opened Door (A) at 12:00",
                    b"      Opened Door (B) at 12:10",
                    b"      Back from DOS at 12:15", b"")],
             [(b"B", 1, 5, b"09-06-93", b"09-06-93")]),
            ("missing log skipped", [None, log(
                b"09-06-93 (12:32) (3) X",
                b"      Opened Door (A) at 12:00",
                b"      Back from DOS at 12:15", b"")],
             [(b"A", 1, 15, b"09-06-93", b"09-06-93")]),
            ("empty name not recorded", [log(
                b"09-06-93 (12:32) (3) X",
                b"      Opened Door () at 12:00",
                b"      Back from DOS at 12:15", b"")], []),
        ]
        for name, logs, doors in cases:
            with self.subTest(name):
                self.assertEqual(self.run_logs(logs)[1], doors)

    def test_updates_saturate_and_raise_latest_key(self):
        dat = b"MAIL, 32767 , 32760 ,09-01-93,08-01-93\r\n"
        result, doors = self.run_logs([log(
            b"09-06-93 (12:32) (3) X",
            b"      Opened Door (MAIL) at 12:00",
            b"      Back from DOS at 12:15", b"")], dat)
        self.assertEqual(doors,
                         [(b"MAIL", 32767, 32767, b"09-06-93", b"08-01-93")])
        self.assertIn(b"09-06-93    36", result.report)

    def test_damaged_statistics_kept(self):
        for dat, damaged in [(b"A, 40000 , 1 ,x,y\r\n", True),
                             (b"A, 1 , 1 ,x,y\r\nB, 2", False)]:
            with self.subTest(dat=dat):
                result, _ = self.run_logs([], dat)
                self.assertEqual(result.backup is not None, damaged)


# ------------------------------------------------------------ hand edits

REC_A = b"A, 1 , 2 ,01-02-92,01-01-92"
REC_B = b"B, 3 , 4 ,01-04-92,01-03-92"
REC_C = b"C, 5 , 6 ,01-06-92,01-05-92"
A = (b"A", 1, 2, b"01-02-92", b"01-01-92")
B = (b"B", 3, 4, b"01-04-92", b"01-03-92")
C = (b"C", 5, 6, b"01-06-92", b"01-05-92")
CRLF, LF = b"\r\n", b"\n"


def cr_at(offset, first, second, end=CRLF):
    """first LF second end, with blanks in front of second (an item skips
    them) so that the first byte of end stands at offset."""
    width = offset - len(first) - 1 - len(second)
    return first + LF + b" " * width + second + end


def numbered(k, times=1):
    return b"D%02d, %d , 0 ,01-02-92,01-01-92" % (k, times)


def numbered_doors(ks, times=1):
    return [(b"D%02d" % k, times, 0, b"01-02-92", b"01-01-92") for k in ks]


# (what, VENKALO.DAT, records loaded, VENKALO.BAK kept)
STATISTICS_CASES = [
    ("as saved", REC_A + CRLF + REC_B + CRLF, [A, B], False),
    ("LF only", REC_A + LF + REC_B + LF, [A, B], False),
    ("CR only", REC_A + b"\r" + REC_B + b"\r", [A, B], False),
    ("LF only, a CR LF just past the first 64 KiB",
     cr_at(65536, REC_A, REC_B), [A, B], False),
    # a CR in the first 64 KiB: LF is no line end, the lines glue
    ("LF only, a CR LF at the last byte of the first 64 KiB",
     cr_at(65535, REC_A, REC_B),
     [A[:4] + ((b"01-01-92" + b" " * (65535 - len(REC_A) - 1 - len(REC_B))
                + b"B")[:m.LONGEST],)], True),
    ("LF only, one CR LF line", REC_A + LF + REC_B + CRLF,
     [A[:4] + (b"01-01-92B",)], True),
    # no LF in the first 64 KiB either: read as it stands
    ("LF only, first line longer than 64 KiB",
     b" " * 65536 + REC_A + LF + REC_B + LF,
     [A[:4] + (b"01-01-92B",)], True),
    # the bytes behind a 0x1A count when looking for a CR
    ("LF only, a CR LF behind a 0x1A", REC_A + LF + REC_B + LF + b"\x1a\r\n",
     [A[:4] + (b"01-01-92B",)], True),
    # past the first 64 KiB of a Unix file a lone CR still ends an item
    ("LF only, a lone CR past the first 64 KiB",
     cr_at(65536, REC_A, b"C", b"\r" + REC_C[1:] + LF),
     [A, (b"C", 0, 5, b"6", b"01-06-92")], True),
    ("missing comma after the name",
     b"A 1 , 2 ,01-02-92,01-01-92" + CRLF + REC_B + CRLF,
     [(b"A 1", 2, 1, b"01-01-92", b"B")], True),
    ("missing comma between the numbers",
     b"A, 1  2 ,01-02-92,01-01-92" + CRLF + REC_B + CRLF, [A, B], True),
    ("blank line inside", REC_A + CRLF + CRLF + REC_B + CRLF,
     [A, (b"", 0, 3, b"4", b"01-04-92")], True),
    ("blank line inside, LF only", REC_A + LF + LF + REC_B + LF,
     [A, (b"", 0, 3, b"4", b"01-04-92")], True),
    ("sixth item", REC_A + b",X" + CRLF + REC_B + CRLF,
     [A, (b"X", 0, 3, b"4", b"01-04-92")], True),
    ("a record over two lines", b"A, 1 , 2 ,x" + CRLF + b"y" + CRLF,
     [(b"A", 1, 2, b"x", b"y")], True),
    ("a comma at the end of the last line", REC_A + b"," + CRLF, [A], True),
    # after the closing quote a lone LF is no line end; the rest of the file
    # is then one empty item
    ("a quoted last item, then a lone LF", b'A, 1 , 2 ,x,"y"\n\r\n',
     [(b"A", 1, 2, b"x", b"y")], True),
    ("fifth item missing", b"A, 1 , 2 ,01-02-92" + CRLF + REC_B + CRLF,
     [(b"A", 1, 2, b"01-02-92", b"B")], True),
    ("count out of range in the middle",
     REC_A + CRLF + b"B, 40000 , 4 ,01-04-92,01-03-92" + CRLF + REC_C + CRLF,
     [A, C], True),
    ("both numbers unreadable",
     REC_A + CRLF + b"B, 3.5% ,1e400,01-04-92,01-03-92" + CRLF + REC_C,
     [A, C], True),
    ("minutes below the range, LF only",
     REC_A + LF + b"B, 3 ,-32769,01-04-92,01-03-92" + LF + REC_C + LF,
     [A, C], True),
    ("a type mark that does not fit", REC_A + CRLF + b"B, 2.5& , 4 ,x,y"
     + CRLF + REC_C + CRLF, [A, C], True),
    ("numbers at the edges of the range",
     b"B, 3% ,-32768.5,01-04-92,01-03-92" + CRLF + b"C,32767.4,&HFFFF,x,y",
     [(b"B", 3, -32768, b"01-04-92", b"01-03-92"), (b"C", 32767, -1, b"x",
                                                     b"y")], True),
    # a count not written as digits with an optional sign is read by the
    # number rules and keeps the file
    ("a sign, blanks and tabs around a count", b"A,\t+1\t, -2 ,x,y" + CRLF,
     [(b"A", 1, -2, b"x", b"y")], False),
    ("a letter O in a count", b"BRE, 8 , 2O5 ,x,y" + CRLF,
     [(b"BRE", 8, 2, b"x", b"y")], True),
    ("a letter before a count", b"A, x225 , 2 ,x,y" + CRLF,
     [(b"A", 0, 2, b"x", b"y")], True),
    ("an exponent and a point in counts", b"A, 2E2 , 12.7 ,x,y" + CRLF,
     [(b"A", 200, 13, b"x", b"y")], True),
    ("an odd count in a record cut short by the end", REC_A + CRLF + b",x",
     [A], False),
    ("unreadable number, then the file ends", REC_A + CRLF + b"B, 40000 , 4",
     [A], True),
    ("trailing empty line", REC_A + CRLF + REC_B + CRLF + CRLF, [A, B], False),
    ("trailing blank line and empty lines",
     REC_A + CRLF + REC_B + CRLF + b"   " + CRLF + CRLF + CRLF, [A, B], False),
    ("trailing empty lines, LF only", REC_A + LF + REC_B + LF + LF + LF,
     [A, B], False),
    ("last record without a line end", REC_A + CRLF + REC_B, [A, B], False),
    ("last record cut short", REC_A + CRLF + b"B, 3 , 4", [A], True),
    ("last line a name alone, LF only", REC_A + LF + b"B" + LF, [A], True),
    ("a final 0x1A", REC_A + CRLF + REC_B + CRLF + b"\x1a", [A, B], False),
    ("a 0x1A between the records", REC_A + CRLF + b"\x1a" + REC_B + CRLF,
     [A], True),
    ("a 0x1A at the end, then a line end",
     REC_A + CRLF + REC_B + CRLF + b"\x1a" + CRLF, [A, B], True),
    ("names between double quotes",
     b'"A,B", 1 , 2 ,x,y' + CRLF + b'" LEAD", 1 , 2 ,x,y' + CRLF
     + b'"TRAIL ", 1 , 2 ,x,y' + CRLF,
     [(n, 1, 2, b"x", b"y") for n in (b"A,B", b" LEAD", b"TRAIL ")], False),
    # control bytes and "@" become "?" as a name is loaded
    ("names that a display file acts on",
     b'"\tTAB", 1 , 2 ,x,y' + CRLF + b'"CR\r\nLF", 1 , 2 ,x,y' + CRLF
     + b"@X8F@X07, 1 , 2 ,x,y" + CRLF,
     [(n, 1, 2, b"x", b"y") for n in (b"?TAB", b"CR??LF", b"?X8F?X07")],
     True),
    ("a name holding double quotes", b'SAY "HI", 1 , 2 ,x,y' + CRLF,
     [(b'SAY "HI"', 1, 2, b"x", b"y")], False),
    ("a quoted name followed by more text", b'"A"B, 1 , 2 ,x,y' + CRLF,
     [(b"A", 0, 1, b"2", b"x")], True),
    ("an LF inside quotes of a Unix file", b'"L\nF", 1 , 2 ,x,y' + LF,
     [(b"L??F", 1, 2, b"x", b"y")], True),
    # an item's value keeps LONGEST bytes; the rest up to its end is dropped
    ("a name of LONGEST bytes", b"N" * m.LONGEST + b", 1 , 2 ,x,y" + CRLF,
     [(b"N" * m.LONGEST, 1, 2, b"x", b"y")], False),
    ("a longer name", b"N" * (m.LONGEST + 1) + b", 1 , 2 ,x,y" + CRLF,
     [(b"N" * m.LONGEST, 1, 2, b"x", b"y")], True),
    ("a longer name whose rest is blanks",
     b"N" * m.LONGEST + b" " * 40000 + b", 1 , 2 ,x,y" + CRLF,
     [(b"N" * m.LONGEST, 1, 2, b"x", b"y")], False),
    ("a quoted name of LONGEST bytes",
     b'"' + b"Q" * m.LONGEST + b'", 1 , 2 ,x,y' + CRLF,
     [(b"Q" * m.LONGEST, 1, 2, b"x", b"y")], False),
    ("a longer quoted name",
     b'"' + b"Q" * (m.LONGEST + 5) + b'", 1 , 2 ,x,y' + CRLF,
     [(b"Q" * m.LONGEST, 1, 2, b"x", b"y")], True),
    ("a long number text",
     b"A," + b"0" * 40000 + b"7 , 2 ,x,y" + CRLF,
     [(b"A", 0, 2, b"x", b"y")], True),
    ("80 records and an empty line",
     CRLF.join(numbered(k) for k in range(1, 81)) + CRLF + CRLF,
     numbered_doors(range(1, 81)), False),
    ("81 records", CRLF.join(numbered(k) for k in range(1, 82)) + CRLF,
     numbered_doors(range(1, 81)), True),
    ("80 records and a name cut short",
     CRLF.join(numbered(k) for k in range(1, 81)) + CRLF + b"D81, 1",
     numbered_doors(range(1, 81)), True),
    ("a byte-order mark", b"\xef\xbb\xbf" + REC_A + CRLF, [A], False),
    ("a byte-order mark, LF only", b"\xef\xbb\xbf" + REC_A + LF + REC_B + LF,
     [A, B], False),
    ("a byte-order mark alone", b"\xef\xbb\xbf", [], False),
    ("a byte-order mark after the start is part of the name",
     REC_A + CRLF + b"\xef\xbb\xbf" + REC_B + CRLF,
     [A, (b"\xef\xbb\xbfB",) + B[1:]], False),
    ("81 records, one of them unreadable",
     CRLF.join(numbered(k, 40000 if k == 5 else 1) for k in range(1, 82)),
     numbered_doors([k for k in range(1, 82) if k != 5]), True),
]

# (what, VENKALO.CFG, start date, base path, node count, exclusions)
CONFIGURATION_CASES = [
    ("a byte-order mark", b"\xef\xbb\xbf01-01-92\r\nCALLER\r\n2\r\n",
     b"01-01-92", b"CALLER", 2.0, []),
    ("a byte-order mark, LF only past its 64 KiB",
     b"\xef\xbb\xbf" + cr_at(65536, b"01-01-92", b"CALLER", b"\r\n2\n"),
     b"01-01-92", b"CALLER", 2.0, []),
    ("CR LF", b"01-01-92\r\nCALLER\r\n2\r\nEX:MAIL\r\n",
     b"01-01-92", b"CALLER", 2.0, [b"MAIL"]),
    ("UTF-16 LE: no item taken",
     b"\xff\xfe" + "01-01-92\r\nCALLER\r\n2\r\nEX:MAIL\r\n".encode("utf-16-le"),
     b"", b"", 0.0, []),
    ("UTF-16 BE: no item taken",
     b"\xfe\xff" + "01-01-92\r\nCALLER\r\n2\r\n".encode("utf-16-be"),
     b"", b"", 0.0, []),
    ("LF only", b"01-01-92\nCALLER\n2\nEX:MAIL\n",
     b"01-01-92", b"CALLER", 2.0, [b"MAIL"]),
    ("LF only, no last line end, empty lines",
     b"01-01-92\nCALLER\n2\n\nEX:MAIL", b"01-01-92", b"CALLER", 2.0,
     [b"MAIL"]),
    ("LF only, CR directly before LF past the first 64 KiB",
     cr_at(65536, b"01-01-92", b"CALLER", b"\r\n2\nEX:MAIL\n"),
     b"01-01-92", b"CALLER", 2.0, [b"MAIL"]),
    ("LF only, one CR LF line",
     b"01-01-92\nCALLER\n2\r\nEX:MAIL\n",
     b"01-01-92CALLER2", b"EX:MAIL", 0.0, []),
    ("an LF inside quotes of a Unix file", b'01-01-92\n"LO,GS\nX"\n2\n',
     b"01-01-92", b"LO,GS\r\nX", 2.0, []),
]

# (name in the table, as VENKALO.DAT holds it)
SAVED_NAMES = [
    (b"PLAIN", b"PLAIN"), (b"NA ME", b"NA ME"), (b"A,B", b'"A,B"'),
    (b" LEAD", b'" LEAD"'), (b"TRAIL ", b'"TRAIL "'), (b"\tTAB", b'"\tTAB"'),
    (b"TAB\t", b"TAB\t"), (b"  ", b'"  "'), (b"LF\nIN", b'"LF\nIN"'),
    (b"LF\n\rCR", b'"LF\n\rCR"'), (b"\x8eH", b"\x8eH"),
    (b'SAY "HI"', b'SAY "HI"'),
    # a double quote cannot be quoted: saved as it is, it splits
    (b'A"B,C', b'A"B,C'),
]


def saved_record(record):
    st = m.RunState(hand_edits=True)
    st.doors = [m.Door(*record)]
    return m.statistics_bytes(st)


def program_run(files):
    """The files a run of VENKALO_BINARY leaves on a board, and its report
    as "report", or None."""
    venkalo = os.environ.get("VENKALO_BINARY")
    if not venkalo:
        return None
    d = board(files)
    with open(os.devnull, "rb") as nul:
        run = subprocess.run([os.path.abspath(venkalo)], cwd=d, stdin=nul,
                             stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True)
    left = {name: compare_run.read_or_none(os.path.join(d, name))
            for name in ("VENKALO.DAT", "VENKALO.BAK")}
    left["report"] = run.stdout
    return left


class HandEditTest(unittest.TestCase):
    def load(self, data):
        doors, damaged = m.loaded_statistics(data)
        return [(d.name, d.times, d.minutes, d.last, d.first)
                for d in doors], damaged

    def test_statistics_files(self):
        for what, data, records, kept in STATISTICS_CASES:
            with self.subTest(what):
                self.assertEqual(self.load(data), (records, kept))

    def test_statistics_files_through_the_program(self):
        if not os.environ.get("VENKALO_BINARY"):
            self.skipTest("VENKALO_BINARY is not set")
        for what, data, records, kept in STATISTICS_CASES:
            with self.subTest(what):
                left = program_run({"VENKALO.CFG": b"01-01-92,CALLER,0\r\n",
                                    "VENKALO.DAT": data})
                st = m.RunState(hand_edits=True)
                st.doors = [m.Door(*r) for r in records]
                m.settle_latest_key(st)
                m.rank_doors(st)
                self.assertEqual(left.get("VENKALO.DAT"),
                                 m.statistics_bytes(st))
                self.assertEqual(left.get("VENKALO.BAK"),
                                 data if kept else None)

    def test_configuration_files(self):
        for what, data, start, base, nodes, exclusions in CONFIGURATION_CASES:
            with self.subTest(what):
                st = m.RunState(hand_edits=True)
                m.read_configuration(board({"VENKALO.CFG": data}), st)
                self.assertEqual((st.start_date, st.base_path, st.node_count,
                                  st.exclusions),
                                 (start, base, nodes, exclusions))

    def test_configuration_as_it_stands_without_hand_edits(self):
        st = m.RunState()
        m.read_configuration(board({"VENKALO.CFG": b"D\nCALLER\n2\n"}), st)
        self.assertEqual(st.start_date, b"DCALLER2")

    def test_saved_names(self):
        for name, saved in SAVED_NAMES:
            with self.subTest(name=name):
                line = saved_record((name, 1, 2, b"x", b"y"))
                self.assertEqual(line, saved + b", 1 , 2 ,x,y\r\n")
                loads_back = self.load(line) == ([(name, 1, 2, b"x", b"y")],
                                                 False)
                self.assertEqual(loads_back, m.display_safe(name) == name
                                 and (b'"' not in name or b"," not in name))

    def test_quoting_is_what_the_item_rules_need(self):
        # every byte that matters to the item rules, alone and at either end
        for c in b" \t,\r\nX":
            for name in (bytes([c]), b"A" + bytes([c]), bytes([c]) + b"A",
                         b"A" + bytes([c]) + b"A"):
                with self.subTest(name=name):
                    ch = m.Channel(name + b",")
                    self.assertEqual(m.needs_quotes(name),
                                     ch.read_item(m.TEXT) != name)

    def test_names_from_caller_logs(self):
        files = {
            "VENKALO.CFG": b"01-01-92\r\nCALLER\r\n1\r\n",
            "VENKALO.DAT": b"SAY 'HI', 2 , 10 ,09-05-93,09-05-93\r\n",
            "CALLER1": log(b"09-06-93 (12:32) (3) X",
                           b'      Opened Door (say "hi") at 12:00',
                           b"      Back from DOS at 12:15",
                           b"      Opened Door (A,B) at 12:20",
                           b"      Back from DOS at 12:30",
                           b"      Opened Door ( LEAD ) at 12:40",
                           b"      Back from DOS at 12:45", b""),
        }
        result = m.run_board(board(files), hand_edits=True)
        self.assertEqual(sorted(result.statistics.split(b"\r\n")), [
            b"", b'" LEAD ", 1 , 5 ,09-06-93,09-06-93',
            b'"A,B", 1 , 10 ,09-06-93,09-06-93',
            b"SAY 'HI', 3 , 25 ,09-06-93,09-05-93"])
        self.assertIn(b"\xb3SAY 'HI'   ", result.report)
        self.assertIsNone(result.backup)
        left = program_run(files)
        if left is not None:
            self.assertEqual(left.get("VENKALO.DAT"), result.statistics)


    def test_names_that_a_display_file_acts_on(self):
        # colour codes, a macro, a screen clear, BEL, backspace, a bare LF:
        # none reaches the report, and an exclusion still hides its door
        names = [b"@X8F@X07", b"@HANGUP@", b"\x1b[2J", b"B\x07", b"\x08\x08",
                 b"L\nF", b"DEL\x7f"]
        lines = [b"09-06-93 (12:32) (3) X"]
        for k, name in enumerate(names):
            lines += [b"      Opened Door (%s) at 12:%02d" % (name, k),
                      b"      Back from DOS at 12:%02d" % (k + 1)]
        files = {
            "VENKALO.CFG": b"01-01-92\r\nCALLER\r\n1\r\nEX:@HANGUP@\r\n",
            "CALLER1": log(*lines, b""),
        }
        result = m.run_board(board(files), hand_edits=True)
        table = result.report[result.report.index(b"\xc3"):
                              result.report.index(b"\xc0")]
        for c in list(range(0x20)) + [0x40, 0x7F]:
            if c not in (0x0D, 0x0A):
                self.assertNotIn(bytes([c]), table)
        self.assertNotIn(b"?HANGUP?", table)
        self.assertIn(b"\xb3?X8F?X07   ", table)
        self.assertIn(b"\xb3L?F      ", table)
        self.assertIn(b"?HANGUP?, 1 , 1 ", result.statistics)
        left = program_run(files)
        if left is not None:
            self.assertEqual(left["report"], result.report)
            self.assertEqual(left.get("VENKALO.DAT"), result.statistics)

    def test_lines_past_the_longest(self):
        # a door name past the longest line loses its ")": no visit
        files = {
            "VENKALO.CFG": b"01-01-92\r\nCALLER\r\n1\r\n",
            "CALLER1": log(b"09-06-93 (12:32) (3) X",
                           b"      Opened Door (" + b"N" * m.LONGEST
                           + b") at 12:00",
                           b"      Back from DOS at 12:15",
                           b"      Opened Door (MAIL) at 12:20",
                           b"      Back from DOS at 12:30", b""),
        }
        result = m.run_board(board(files), hand_edits=True)
        self.assertEqual(result.statistics, b"")
        files["CALLER1"] = files["CALLER1"].replace(b"N" * m.LONGEST,
                                                    b"N" * 32000)
        result = m.run_board(board(files), hand_edits=True)
        self.assertEqual(len(result.doors), 2)
        left = program_run(files)
        if left is not None:
            self.assertEqual(left["report"], result.report)
            self.assertEqual(left.get("VENKALO.DAT"), result.statistics)


class RoundTripTest(unittest.TestCase):
    def test_saved_files_of_hand_edited_boards_load_back(self):
        for seed in range(1, 61):
            with self.subTest(seed=seed):
                d = tempfile.mkdtemp(prefix="venkalo-model-")
                atexit.register(shutil.rmtree, d, True)
                random_board.make_board(seed, d, hand_edits=True)
                result = m.run_board(d, hand_edits=True)
                self.assertEqual(compare_run.round_trip_problems(result), [])


class WholeRunTest(unittest.TestCase):
    def test_missing_configuration(self):
        result = m.run_board(board({"VENKALO.DAT": b"A, 1 , 1 ,x,y\r\n"}))
        self.assertEqual(result.report, b"VENKALO.CFG file not found\r\n")
        self.assertIsNone(result.statistics)

    def test_report_of_no_doors(self):
        result = m.run_board(board({"venkalo.cfg": b"01-01-92,CALLER,0"}))
        side = b"\xb3"
        expected = (
            b"    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  0\r\n"
            b"    VENKALO 1.3 \xb3 09/17/92\r\n"
            b"    Latest Updates available at the VENKALO project\r\n"
            b"@X00@X1F\xd5" + b"\xcd" * 63 + b"\xb8\r\n"
            + side + b"                Statistics started as of 01-01-92"
            b"              " + side + b"\r\n"
            + side + b"             Total  Total                       Total"
            b"  1st-Cur " + side + b"\r\n"
            + m.TABLE_HEAD[0] + b"\r\n" + m.TABLE_HEAD[1] + b"\r\n"
            b"\xc3" + b"\xc4" * 63 + b"\xb4\r\n"
            b"\xc0" + b"\xc4" * 63 + b"\xd9\r\n"
            b"@XFF\r\n"
            b" TOTALS          0    0: 0")
        self.assertEqual(result.report, expected)
        self.assertEqual(result.statistics, b"")

    def test_long_start_date_breaks_line(self):
        start = b"D" * 30
        result = m.run_board(board({"VENKALO.CFG": start + b",CALLER,0"}))
        line = (b"\xb3                Statistics started as of " + start
                + b"\r\n              \xb3\xb3             Total  Total"
                b"                       Total  1st-Cur \xb3\r\n")
        self.assertIn(line, result.report)


if __name__ == "__main__":
    unittest.main()
