#!/usr/bin/env python3
"""A second, separately written derivation of the expected statement lines: it reads the fixture
admissions (fixtures/*.sql), lays out the listing, the summary, the totals and the footer from
the layout rules (columns by position, amounts in decimal arithmetic) and compares the result
with the expected files under golden/, line by line. It shares no code with make_golden.py or
with the C++ build, so an expected file that both agree on was not copied from either. Run it
from anywhere; it prints MATCH or the first differing lines of each file, and exits 1 when any differs."""
import re, sys
from decimal import Decimal, ROUND_HALF_UP, ROUND_HALF_EVEN

import os
HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, '..', 'fixtures') + '/'
COMPANY = 'St. Raphael Medical Center'; ADDR1 = '123 Aurora Blvd., Quezon City'
TIN = 'TIN 000-123-456-000'; VAT = '000-123-456-001'
TODAY = '12/22/2026'; NOW = '10:30:00'

REV = {}
for c in """RA|ROOM & BOARD|D;PH|PHARMACY|D;PC|MEDICAL SUPPLIES|D;NS|NURSING SUPPLIES|D;OR|OPERATING ROOM|D;XR|X-RAY|D;LB|LABORATORY|D;MP|MEDICARE PAYMENT|D;MD|PROFESSIONAL FEE|P;PF|PROFESSIONAL FEE PAYMENT|P;PP|DEPOSIT|C;PY|PAYMENT|C;CA|MEDICARE DEDUCTION|C;SS|SSS MEDICARE DEDUCTION|C;MN|MEDICARE REFUND|C;CD|DISCOUNT|C;SP|SPECIAL PROCEDURES|D;MT|MEDICAL TEAM FEE|D;DX|DIAGNOSTIC PACKAGE|D""".split(';'):
    a, b, s = c.split('|'); REV[a] = (b, s)
REV['RA'] = ('ROOM & BOARD', 'D')

def parse_values(s):
    out = []; i = 0
    while i < len(s):
        ch = s[i]
        if ch == "'":
            j = i + 1; buf = ''
            while True:
                if s[j] == "'" and j + 1 < len(s) and s[j+1] == "'": buf += "'"; j += 2; continue
                if s[j] == "'": break
                buf += s[j]; j += 1
            out.append(buf); i = j + 1
        elif s.startswith('NULL', i): out.append(None); i += 4
        elif ch in '-0123456789.':
            m = re.match(r'-?[0-9.]+', s[i:]); t = m.group(0)
            out.append(float(t) if '.' in t else int(t)); i += len(t)
        else: i += 1
    return out

def load(name):
    tables = {}
    for suffix in ('billing', 'build_file'):
        try: text = open(FIX + name + '.' + suffix + '.sql').read()
        except FileNotFoundError: continue
        for m in re.finditer(r"INSERT INTO (\w+)\(([^)]*)\) VALUES \((.*?)\);\s*$", text, re.M):
            cols = [c.strip() for c in m.group(2).split(',')]
            vals = parse_values(m.group(3))
            assert len(cols) == len(vals), (cols, vals)
            tables.setdefault(m.group(1), []).append(dict(zip(cols, vals)))
    for r in tables.get('tbRevenueCode', []):
        REV[r['RevenueID']] = (r['RevenueName'], r['RevenueDrcr'])
    return tables

# ---- numbers -------------------------------------------------------------------------
def d15(x):
    x = float(x)
    return Decimal(0) if x == 0 else Decimal('%.14e' % x)
def general(x):        # plain number text: 15 significant digits, no leading zero
    v = d15(x)
    if v == 0: return '0'
    s = format(v, 'f')
    if '.' in s: s = s.rstrip('0').rstrip('.')
    if s.startswith('0.'): s = s[1:]
    if s.startswith('-0.'): s = '-' + s[2:]
    return s
def number_text(x):
    s = general(x); return s if s.startswith('-') else ' ' + s
def isnum(t):
    t = t.strip().replace(',', '')
    try: float(t); return t != ''
    except ValueError: return False
def num(t):
    return float(t.strip().replace(',', '')) if isnum(t) else 0.0
def fmt(value, grouped, decimals=2):
    if isinstance(value, str):
        if value == '': return ''
        if not isnum(value): return value
        value = num(value)
    v = d15(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if v == 0: v = abs(v)
    s = ('{:,.%df}' if grouped else '{:.%df}') % decimals
    return s.format(v)
F = lambda v: fmt(v, True)
P = lambda v: fmt(v, False)
def rnd(x): return float(P(x))
def norm_amt(t):
    if not isnum(t): return '0.00'
    n = len(t); d = t.find('.') + 1
    if d == 0:
        if t[0] != '0': return t + '.00'
        if n == 1: return '0.00'
        if n == 2: return '0.' + t[1] + '0'
        return '0.' + t[1:3]
    if t[0] == '.':
        if d == n - 1: return '0' + t + '0'
        if d == n - 2: return '0' + t
        return '0' + t[:3]
    if d == n and n > 1: return t + '00'
    if d == n - 1: return t + '0'
    return t[:d-1] + '.' + t[d:d+2]
def blank0(t): return '' if t in ('0', '0.0', '0.00') else t
def paren(t): return '(' + t[1:] + ')' if '-' in t else t
def lj(t, w): return (t + ' ' * w)[:w]
def rj(t, w): return t.rjust(w) if len(t) < w else t[:w]
def fillr(t, c, w): return t + c * (w - len(t)) if len(t) < w else t
def half(v): return int((Decimal(v) / 2).to_integral_value(ROUND_HALF_EVEN))
def key(t): return (t or '').strip(' ').upper()
def date(t):
    if not t: return ''
    y, m, d = t[:10].split('-'); return '%s/%s/%s' % (m, d, y)
def ampm(t):
    h, m = int(t[:2]), t[3:5]
    return '%02d:%s%s' % (h % 12 or 12, m, 'am' if h < 12 else 'pm')
def sp(n): return ' ' * max(n, 0)

# ---- the build --------------------------------------------------------------------------
class Build:
    def __init__(s, name, adm, hosp, summary_only=False, sorting='1', outflag=False):
        s.t = load(name); s.adm = adm; s.hosp = hosp; s.lines = []
        s.pat = [p for p in s.t['tbPatient'] if p['IdNum'] == adm][0]
        s.summary_only = summary_only; s.outflag = outflag
        s.page_no = 1; s.page_lines = 0; s.detail = 0
        s.account = ''
    def w(s, line): s.lines.append(line.replace("'", '`'))
    def banner(s, width, c1, slot, pageno):
        L = len(COMPANY.strip().upper()); h = half(c1 - L)
        M = len(ADDR1); a = half(width - M); N = len(TIN.strip()); t = half(width - N)
        return [lj(sp(h) + key(COMPANY) + sp(slot - h - L) + ' PAGE NO: ' + number_text(pageno), width),
                lj(sp(a) + key(ADDR1) + sp(slot - a - M) + ' RUNDATE: ' + TODAY, width),
                lj(sp(t) + key(TIN) + sp(slot - t - N) + ' RUNTIME: ' + NOW, width)]
    def rows(s):
        rs = [dict(r, _i=i) for i, r in enumerate(s.t['tbTransactions']) if r['IdNum'] == s.adm]
        def prio(r):
            side = REV.get(r['RevenueID'], (None, None))[1]
            return 2 if side == 'P' else 1 if r['RevenueID'] == 'RA' else 0
        rs.sort(key=lambda r: (r['TransDate'], prio(r), r['TransTime'] or '', r['_i']))
        return rs
    def patient_line(s):
        return lj(sp(5) + 'PATIENT: ' + lj(s.pat['PatientName'], 45) + sp(2) + 'ADMISSION NO.  : ' + lj(s.adm, 8) + sp(15) + 'ROOM : ' + rj(s.pat['RoomID'] or '', 10), 120)
    titles = lj(' DATE' + sp(10) + 'REF NO' + sp(5) + 'DESCRIPTION' + sp(30) + 'QTY ' + sp(6) + 'CHARGES' + sp(9) + 'CREDIT' + sp(9) + 'BALANCE', 120)
    def first_header(s):
        s.page_lines = 14; p = s.pat
        for l in s.banner(120, 120, 98, s.page_no): s.w(l)
        s.w(sp(120)); s.w(lj(sp(45) + "PATIENT'S STATEMENT OF ACCOUNT", 120)); s.w(sp(120))
        s.w(s.patient_line())
        s.w(lj(sp(5) + 'ADDRESS: ' + lj(p['Address'] or '', 45) + sp(2) + 'HOSPITAL NO.   : ' + lj(s.hosp, 8) + sp(15) + 'RATE: ' + rj(P(p['RoomRate']), 10), 120))
        s.w(lj(sp(14) + lj('', 45) + sp(2) + 'DATE ADMITTED  : ' + lj(date(p['AdmDate']), 10) + sp(13) + 'TIME : ' + rj(p['AdmTime'], 10), 120))
        s.account = 'PERSONAL'
        if p['DcrDate']:
            tail = date(p['DcrDate']) + sp(13) + 'TIME : ' + rj(p['DcrTime'], 10)
        else:
            tail = sp(10) + sp(13) + 'TIME : '
        s.w(lj(sp(5) + 'ACCT NO: ' + lj(s.account, 45) + sp(2) + 'DATE DISCHARGED: ' + tail, 120))
        s.w(lj(sp(5) + 'COMPANY: ' + (p['Company'] or ''), 120))
        s.w(lj('=' * 118, 120)); s.w(s.titles); s.w(lj('=' * 118, 120))
    def fill(s):
        s.grid6 = []; s.grid1 = []; lb = 0.0; sb = 0.0; s.room_days = 0
        for r in s.rows():
            dc = key(r['DrCr']); rc = key(r['RevenueID'])
            a = float(r['Amount']) if r['Amount'] is not None else 0.0
            at = general(r['Amount']) if r['Amount'] is not None else ''
            name, side = REV.get(r['RevenueID'], (None, None))
            q = r['Quantity']
            base = [date(r['TransDate']), r['RefNum'] or '', r['RoomID'] or '', r['UserID'] or '', r['RevenueID'] or '', r['ItemID'] or '', r['ItemDesc'] or '']
            amt8 = P(at) if at != '' else ''
            if dc != 'P' and rc not in ('MN', 'MP'):
                if rc != 'SS': lb = rnd(a + lb)
                s.grid6.append(base + ['' if q is None else number_text(abs(q)), amt8, r['DrCr'] or '',
                                       at if a >= 0 else '0', '0' if a >= 0 else number_text(-a), number_text(lb), name or '', side or ''])
            if s.sorting != '1': continue
            if dc != 'P':
                if rc not in ('MN', 'MP'): sb += a
                c10, c11 = (at, '0') if a >= 0 else ('0', number_text(-a))
            elif rc == 'MD':
                sb += a; c10, c11 = (at, '0') if a >= 0 else ('0', at)
            else:
                c10, c11 = ('0', at) if a >= 0 else (at, '0')
            row = base + ['' if q is None else general(q), amt8, r['DrCr'] or '', c10, c11, number_text(sb), name or '', side or '', r['SectionID'] or '']
            s.grid1.append(row)
            if key(row[4]) == 'RA':
                sign = 1 if num(row[8]) > 0 else (-1 if num(row[11]) > 0 else 0)
                if sign:
                    wv = fmt(row[7], False, 0); wv = '' if wv in ('0', '-0') else wv
                    s.room_days += sign * (1 if num(wv) <= 1 else int(Decimal(row[7]).to_integral_value(ROUND_HALF_EVEN)))
    def page_end(s):
        s.w(lj('=' * 118, 120))
        s.w(lj(sp(57) + 'SUB-TOTAL =====> ' + rj(F(s.tc), 10) + sp(5) + rj(F(s.tcr), 10) + sp(6) + rj(F(s.bal), 10), 120))
        s.page_no += 1; s.page_lines = 0
        s.page_lines = 12
        for l in s.banner(120, 120, 98, s.page_no): s.w(l)
        s.w(sp(120)); s.w(lj(sp(45) + "PATIENT'S STATEMENT OF ACCOUNT", 120)); s.w(sp(120))
        s.w(s.patient_line()); s.w('=' * 120); s.w(s.titles); s.w('=' * 120)
        s.w(lj(sp(58) + 'BALANCE FORWARDED' + '=' * 24 + '>  ' + sp(3) + rj(F(s.bal), 11), 120)); s.w(sp(120))
        s.page_lines = 12; s.detail = 1
    def listing(s):
        s.bal = ''; s.tc = ''; s.tcr = ''
        for r in s.grid6:
            if s.page_lines > 69: s.page_end()
            else:
                s.detail += 1
                if s.detail % 5 == 1 and s.detail != 1: s.w(sp(120)); s.page_lines += 1
            if s.page_lines > 69: s.page_end()
            amt = lambda t: F(blank0(norm_amt(t)).strip())
            line = (' ' + lj(r[0].strip(), 10) + ' ' + fillr(r[4].strip(), ' ', 2) + ' ' + lj(r[1].strip(), 10) + ' ' + lj(r[6].strip(), 40) + sp(3)
                    + rj(blank0(r[7]).strip(), 3) + sp(2) + rj(amt(r[10]), 10) + sp(5) + rj(amt(r[11]), 10) + sp(6) + rj(F(norm_amt(r[12]).strip()), 10))
            s.w(lj(line, 120)); s.page_lines += 1
            s.tc = P(num(s.tc) + num(r[10])); s.tcr = P(num(s.tcr) + num(r[11]))
            s.bal = norm_amt(r[12]).strip()
        if not s.outflag:
            for _ in range(70 - s.page_lines): s.w(sp(120))
        s.page_no += 1
        s.w('=' * 120)
        s.w(lj(sp(75) + 'TOTAL DUE TO HOSPITAL ======> ' + rj(F(s.bal), 10), 120))
    def summary_header(s):
        p = s.pat
        for l in s.banner(80, 82, 58, s.page_no): s.w(l)
        v = 'VAT NO. ' + VAT; s.w(sp((80 - len(v)) // 2) + v)
        s.w(sp(80)); s.w(lj(sp(25) + "PATIENT'S STATEMENT OF ACCOUNT", 80)); s.w(sp(80))
        s.w(lj('PATIENT: ' + lj(p['PatientName'], 35) + sp(2) + 'ADMISSION :' + lj(s.adm, 10) + ' ROOM:' + rj(p['RoomID'], 7), 80))
        s.w(lj('ADDRESS: ' + lj(p['Address'] or '', 35) + sp(2) + 'HOSPITAL #:' + lj(s.hosp, 10) + ' RATE:' + rj(P(p['RoomRate']), 7), 80))
        s.w(lj(sp(9) + sp(35) + sp(2) + 'ADMITTED  :' + lj(date(p['AdmDate']), 10) + ' TIME:' + rj(ampm(p['AdmTime']), 7), 80))
        dis = (date(p['DcrDate']) + ' TIME:' + rj(ampm(p['DcrTime']), 7)) if p['DcrDate'] else sp(11) + 'TIME:'
        s.w(lj('ACCT NO: ' + lj('PERSONAL', 35) + sp(2) + 'DISCHARGED:' + dis, 80))
        s.w(lj('COMPANY: ' + (p['Company'] or ''), 80)); s.w('=' * 80)
        s.w(lj(sp(28) + '* * * S U M M A R Y * * * ', 80)); s.w(sp(80))
        s.page_lines = 10
    def group(s, table):
        # stable sort: numbers first (as numbers), texts by code point
        table.sort(key=lambda r: (0, num(r[0]), '') if isnum(r[0]) else (1, 0, r[0]))
        if not table: return
        name = table[0][0]; first = 0; total = 0.0; count = 0
        for i, r in enumerate(table):
            net = num(r[2].strip()) - num(r[3].strip())
            if key(r[0]) == key(name):
                total += net; count += 1
                if count > 1: r[0] = '$$'
            else:
                table[first][2] = general(total if abs(total) >= 1e-4 else 0)
                name = r[0]; first = i; total = net; count = 1
        table[first][2] = general(total if abs(total) >= 1e-4 else 0)
    def summary(s):
        g1 = sorted(s.grid1, key=lambda r: (0, num(r[14]), '') if isnum(r[14]) else (1, 0, r[14]))
        g2 = []; g3 = []; g4 = []
        T = dict(dep=0.0, pay=0.0, room=0.0, drugs=0.0, xray=0.0, orr=0.0, ded=0.0, mp=0.0, ref=0.0)
        has = False
        for r in g1:
            sd = key(r[14]); rc = key(r[4]); d = num(r[10]); k = num(r[11])
            if sd == 'P': g4.append([r[6], r[14], r[10], r[11], r[4], r[5], r[1]])
            elif sd == 'C':
                if rc == 'PP': T['dep'] += k - d
                elif rc == 'PY': T['pay'] += k - d
                elif rc == 'MN': T['ref'] += d - k
                elif rc in ('CA', 'SS'):
                    i = key(r[5])
                    kind = 'room' if i in ('4784', 'SS1') else 'drugs' if i in ('4785', 'SS2') else 'xray' if i in ('4786', 'SS3') else 'orr'
                    T[kind] += d - k; T['ded'] += d - k; has = True
                else: g3.append([r[13], r[14], r[10], r[11]])
            elif sd == 'D':
                if rc == 'MP': T['mp'] += d - k; has = True
                elif rc == 'MN': pass
                elif rc in ('SP', 'MT', 'DX', 'CA'): pass
                else:
                    label = r[13]
                    if rc == 'LB': label = {'F': 'SURGICAL PATHOLOGY', 'D': 'BACTERIOLOGY', 'J': 'BLOOD BANK'}.get(r[15], label)
                    g2.append([label, r[14], r[10], r[11], r[15]])
        s.group(g2); s.group(g3); g2 += [r[:4] for r in g3]
        if s.outflag: s.w('')
        else: s.summary_header()
        gross = 0.0; printed = False
        for r in g2:
            if key(r[0]) == '$$': continue
            printed = True
            if s.page_lines >= 70:
                s.page_no += 1; s.page_lines = 0; s.summary_header()
            gross += num(r[2])
            label = r[0]
            if key(label) == 'ROOM & BOARD':
                rd = '' if s.room_days == 0 else str(s.room_days)
                label += ' (' + rd + (' day)' if s.room_days < 2 else ' days)')
            s.w(lj(fillr(label, '.', 61), 61) + sp(2) + rj(paren(F(norm_amt(r[2])).strip()), 14)); s.page_lines += 1
        A = lambda x, w: rj(paren(F(norm_amt(general(x if abs(x) >= 1e-4 else 0)))), w)
        F14 = lambda x: rj(paren(F(x)), 14)
        if printed:
            s.w(sp(63) + '-' * 14)
            if rnd(T['pay']) != 0 or rnd(T['dep']) != 0 or has or g4:
                s.w(lj('GROSS', 61) + sp(2) + rj(paren(F(gross).strip()), 14))
        r_, p_, f_ = T['ded'], T['mp'], T['ref']
        if rnd(-r_ - p_ - f_) != 0:
            q = rnd(-f_ - r_); ce = T['pay'] + T['dep'] - r_ - f_ if q > p_ else T['pay'] + T['dep'] + p_
        else: ce = T['pay'] + T['dep'] - r_
        credits = rnd(ce); total = rnd(gross - ce); less = False
        if T['dep'] != 0 or T['pay'] != 0:
            if T['dep'] != 0:
                s.w(lj(fillr("LESS: PATIENT'S DEPOSIT", '.', 61), 61) + sp(2) + F14(-T['dep'])); less = True
                if T['pay'] != 0: s.w(lj(fillr('      PAYMENT', '.', 61), 61) + sp(2) + F14(-T['pay']))
            else:
                s.w(lj(fillr('LESS: PAYMENT', '.', 61), 61) + sp(2) + F14(-T['pay'])); less = True
            s.w(sp(63) + '-' * 14)
            if has: s.w(sp(63) + F14(gross - (T['pay'] + T['dep'])))
        if has:
            s.w('  SUB-TOTAL')
            items = [('MEDICARE ROOM', T['room'], -r_), ('MEDICARE DRUGS', T['drugs'], -r_), ('MEDICARE XRAY/LAB/OTHERS', T['xray'], r_), ('MEDICARE OR', T['orr'], r_)]
            later = [T['drugs'], T['xray'], T['orr'], p_, -f_]
            for i, (lab, amt, tot) in enumerate(items):
                if rnd(amt) == 0: continue
                last = all(rnd(v) == 0 for v in later[i:])
                line = lj(fillr(lab, '.', 36), 36) + sp(8) + A(amt, 14)
                if last: line += sp(5) + A(tot, 14)
                s.w(line)
            lp = lambda n: lj(n, 36) + sp(13) if less else lj('LESS: ' + n, 42) + sp(7)
            if rnd(p_) != 0:
                line = lp('MEDICARE PAYMENT') + sp(5) + A(-p_, 11)
                if rnd(-f_) == 0: line += sp(3) + A(rnd(-r_) - rnd(p_), 13) + sp(2) + A(credits, 13)
                s.w(line)
            if rnd(-f_) != 0:
                s.w(lp('MEDICARE REFUND') + sp(5) + A(-f_, 11) + sp(3) + A(rnd(-r_) - rnd(p_) + rnd(-f_), 13) + sp(2) + A(credits, 13))
            s.w(sp(44) + '-' * 14 + sp(5) + '-' * 14)
        if rnd(T['pay']) != 0 or rnd(T['dep']) != 0 or has:
            s.w(sp(50) + 'TOTAL' + sp(8) + A(total, 14)); s.w(sp(63) + '=' * 14)
        pfc = 0.0; pfp = 0.0
        for r in g4: r[0] = key(r[0][r[0].find('DR.'):] if 'DR.' in r[0] else r[0])
        g4.sort(key=lambda r: (0, num(r[0]), '') if isnum(r[0]) else (1, 0, r[0]))
        if g4:
            name = g4[0][0]; first = 0; ch = py = 0.0; cnt = 0
            def close():
                g4[first][2] = general(ch if abs(ch) >= 1e-4 else 0); g4[first][3] = general(-py if abs(py) >= 1e-4 else 0)
            for i, r in enumerate(g4):
                amount = num(r[2].strip()) + num(r[3].strip())
                if key(r[0]) != key(name):
                    close(); first = i; name = r[0]; ch = py = 0.0; cnt = 0
                if key(r[4]) == 'MD': ch += amount
                else: py += amount
                cnt += 1
                if cnt > 1: r[0] = '$$'
            close()
            rule = sp(6) + '-' * 38 + sp(3) + '-' * 14
            s.w(sp(80)); s.w(sp(23) + '   * * * PROFESSIONAL FEES * * *'); s.w(sp(80))
            s.w(sp(4) + '  DOCTOR' + sp(18) + '   CHARGES' + sp(7) + 'PAYMENT/DISCOUNT/MEDICARE'); s.w(rule)
            for r in g4:
                if key(r[0]) == '$$': continue
                nm = fillr(r[5].strip(), ' ', 4) + '-' + key(r[0][r[0].find('DR.'):] if 'DR.' in r[0] else r[0])
                s.w(lj(lj(nm, 30) + F14(r[2].strip()) + sp(3) + F14(r[3].strip()), 80))
                pfc += num(r[2]); pfp += num(r[3])
            s.w(rule)
            s.w(sp(30) + A(pfc, 14) + sp(3) + A(pfp, 14) + sp(2) + A(pfc - pfp, 14))
            s.w(sp(63) + '=' * 14); s.w(sp(80))
        x = pfc - pfp + total
        if rnd(x) < 0:
            s.w(sp(23) + 'PLEASE CLAIM THIS AMOUNT' + '=' * 12 + '> ' + '(' + rj(F(norm_amt(general(abs(x)))), 14) + ')')
        else:
            s.w(sp(23) + 'PLEASE PAY THIS AMOUNT' + '=' * 15 + '> ' + ' ' + rj(F(norm_amt(general(x))), 14))
        s.w(sp(63) + '=' * 14)
    def footer(s):
        if s.pat['AdmissionKind'] == 1:
            s.w(sp(80))
            for f in ['This is a preliminary statement. Charges not yet posted will be billed separately.',
                      'Please settle your account at the Cashier before discharge.', '', 'Thank you for trusting our hospital.']: s.w(f)
            s.w(sp(80))
        s.w(sp(80)); s.w(sp(80)); s.w('Certified Correct:'); s.w('_' * 18)
    def run(s, sorting='1', printer=False, detailed_only=False):
        s.sorting = sorting
        if not s.summary_only: s.first_header()
        s.fill()
        outs = []
        if not s.summary_only:
            s.listing()
            if sorting == '4' or detailed_only: return [s.lines]
            if printer: outs.append(s.lines); s.lines = []
        s.summary(); s.footer(); outs.append(s.lines)
        return outs

def compare(got, golden):
    want = open(os.path.join(HERE, golden)).read().split('\n')
    if want and want[-1] == '': want.pop()
    bad = 0
    for i in range(max(len(got), len(want))):
        g = got[i] if i < len(got) else None; w_ = want[i] if i < len(want) else None
        if g != w_:
            bad += 1
            if bad < 6: print('  %s line %d\n    mine   [%s]\n    golden [%s]' % (golden, i + 1, g, w_))
    print('%-28s %s (%d lines)' % (golden, 'MATCH' if not bad else 'DIFFER in %d lines' % bad, len(want)))
    return bad

if __name__ == '__main__':
    bad = 0
    bad += compare(Build('listing', 'A1', 'H1').run(detailed_only=True)[0], 'listing.txt')
    bad += compare(Build('summary', 'A2', 'H2', summary_only=True).run()[0], 'summary.txt')
    bad += compare(Build('medicare_claim', 'A4', 'H4', summary_only=True).run()[0], 'medicare_claim.txt')
    bad += compare(Build('medicare_refund', 'A5', 'H5', summary_only=True).run()[0], 'medicare_refund.txt')
    bad += compare(Build('full', 'A3', 'H3').run()[0], 'full_screen.txt')
    o = Build('full', 'A3', 'H3').run(printer=True)
    bad += compare(o[0], 'full_printer_1.txt') + compare(o[1], 'full_printer_2.txt')
    bad += compare(Build('full', 'A3', 'H3', outflag=True).run()[0], 'full_outpatient_flag.txt')
    # A difference fails the run, so the test runner sees it.
    sys.exit(1 if bad else 0)
