#!/usr/bin/env python3
"""Writes the fixture admissions (fixtures/*.sql) and the lines a clerk should get for them
(golden/*.txt), both from the tables below. The expected lines are put together here from the
layout rules, independently of the C++ code: columns are placed by position, amounts are
formatted with decimal arithmetic. Run it from this folder after changing a fixture, then read
the changed expected files before committing them."""

from decimal import Decimal, ROUND_HALF_UP, ROUND_DOWN
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, '..', 'fixtures')

# The request every golden test makes (the C++ test sets the same values).
COMPANY = 'St. Raphael Medical Center'
ADDRESS1 = '123 Aurora Blvd., Quezon City'
TIN = 'TIN 000-123-456-000'
VATNO = '000-123-456-001'
TODAY, NOW = '12/22/2026', '10:30:00'

# ---- values as the layout writes them ----------------------------------------------------

def dec(x):
    return Decimal(repr(float(x))) if not isinstance(x, Decimal) else x

def d15(x):
    """the value as 15 significant digits"""
    x = float(x)
    if x == 0:
        return Decimal(0)
    return Decimal('%.14e' % x)

def fixed(x, places=2):
    return d15(x).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)

def mask_plain(x):          # "######0.00" and its kin
    return '%s' % fixed(x)

def mask_grouped(x):        # "#,###,##0.00"
    v = fixed(x)
    s = '{:,.2f}'.format(v)
    return s

def general(x):
    """15 significant digits, no trailing zeros, no zero before the point"""
    v = d15(x)
    if v == 0:
        return '0'
    s = format(v.normalize(), 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    if s.startswith('0.'):
        s = s[1:]
    elif s.startswith('-0.'):
        s = '-' + s[2:]
    return s

def number_text(x):
    s = general(x)
    return s if s.startswith('-') else ' ' + s

def is_number(t):
    try:
        float(t.replace(',', '').strip())
        return t.strip() != ''
    except ValueError:
        return False

def normalize_amount(t):
    if not is_number(t):
        return '0.00'
    n, d = len(t), t.find('.') + 1
    if d == 0:
        if t[0] != '0':
            return t + '.00'
        if n == 1:
            return '0.00'
        if n == 2:
            return '0.' + t[1] + '0'
        return '0.' + t[1:3]
    if t[0] == '.':
        if d == n - 1:
            return '0' + t + '0'
        if d == n - 2:
            return '0' + t
        return '0' + t[:3]
    if d == n:
        return t + '00'
    if d == n - 1:
        return t + '0'
    return t[:d - 1] + '.' + t[d:d + 2]

def blank_if_zero(t):
    return '' if t in ('0', '0.0', '0.00') else t

def paren(t):
    return '(' + t[1:] + ')' if '-' in t else t

def F(t):
    """the grouped mask applied to a text (empty stays empty)"""
    return '' if t == '' else mask_grouped(Decimal(t.replace(',', '')))

def lj(t, w):
    return t[:w] if len(t) >= w else t + ' ' * (w - len(t))

def rj(t, w):
    return t[:w] if len(t) >= w else ' ' * (w - len(t)) + t

def fill_right(t, c, w):
    return t + c * (w - len(t)) if len(t) < w else t

def half(x):
    return round(x / 2)     # halves to the even neighbour

def place(width, *pieces):
    """a blank line of width with (column, text) pieces, columns from 1"""
    line = [' '] * width
    for col, text in pieces:
        for i, ch in enumerate(text):
            if col - 1 + i < width:
                line[col - 1 + i] = ch
    return ''.join(line)

def ymd(iso):
    return iso[5:7] + '/' + iso[8:10] + '/' + iso[0:4]

def ampm(hms):
    h, m = int(hms[0:2]), hms[3:5]
    suffix = 'am' if h < 12 else 'pm'
    h12 = h % 12 or 12
    return '%02d:%s%s' % (h12, m, suffix)

# ---- the listing (120 wide) ---------------------------------------------------------------

def banner(width, slot_col, centre_width_first, page):
    comp, addr, tin = COMPANY.strip().upper(), ADDRESS1.strip().upper(), TIN.strip().upper()
    h = half(centre_width_first - len(comp))
    a = half(width - len(ADDRESS1))
    t = half(width - len(tin))
    return [
        place(width, (h + 1, comp), (slot_col, ' PAGE NO: ' + number_text(page))),
        place(width, (a + 1, addr), (slot_col, ' RUNDATE: ' + TODAY)),
        place(width, (t + 1, tin), (slot_col, ' RUNTIME: ' + NOW)),
    ]

TITLE = "PATIENT'S STATEMENT OF ACCOUNT"
RULE118 = lj('=' * 118, 120)
COLUMN_TITLES = place(120, (2, 'DATE'), (16, 'REF NO'), (27, 'DESCRIPTION'), (68, 'QTY'),
                      (78, 'CHARGES'), (94, 'CREDIT'), (109, 'BALANCE'))

def patient_line(p):
    # 5 blanks, label and name in 45, 2 blanks, the admission label at 62, 15 blanks after
    # the 8-wide number, the room label at 102 and the room right-aligned in 109..118
    return place(120, (6, 'PATIENT: ' + p['name']), (62, 'ADMISSION NO.  : ' + p['adm']),
                 (102, 'ROOM : '), (109, rj(p['room'], 10)))

def first_header(p):
    lines = banner(120, 99, 120, 1)
    lines += [' ' * 120, place(120, (46, TITLE)), ' ' * 120, patient_line(p)]
    lines.append(place(120, (6, 'ADDRESS: ' + p['address']), (62, 'HOSPITAL NO.   : ' + p['hosp']),
                       (102, 'RATE: '), (108, rj(mask_plain(p['rate']), 10))))
    lines.append(place(120, (62, 'DATE ADMITTED  : ' + ymd(p['admdate'])), (102, 'TIME : '),
                       (109, rj(p['admtime'], 10))))
    if p['dcrdate']:
        acct = place(120, (6, 'ACCT NO: PERSONAL'), (62, 'DATE DISCHARGED: ' + ymd(p['dcrdate'])),
                     (102, 'TIME : '), (109, rj(p['dcrtime'], 10)))
    else:
        acct = place(120, (6, 'ACCT NO: PERSONAL'), (62, 'DATE DISCHARGED: '), (102, 'TIME : '))
    lines.append(acct)
    lines.append(place(120, (6, 'COMPANY: ' + p['company'])))
    lines += [RULE118, COLUMN_TITLES, RULE118]
    assert len(lines) == 14
    return lines

def continuation_header(p, page, balance):
    lines = banner(120, 99, 120, page)
    lines += [' ' * 120, place(120, (46, TITLE)), ' ' * 120, patient_line(p), '=' * 120,
              COLUMN_TITLES, '=' * 120]
    # BALANCE FORWARDED at 59, the arrow, and the amount ending in column 116
    lines.append(place(120, (59, 'BALANCE FORWARDED' + '=' * 24 + '>'), (106, rj(F(balance), 11))))
    lines.append(' ' * 120)
    assert len(lines) == 12
    return lines

def detail_line(r):
    qty = blank_if_zero(r['qty6']).strip()
    charge = F(blank_if_zero(normalize_amount(r['charge6'])).strip())
    credit = F(blank_if_zero(normalize_amount(r['credit6'])).strip())
    bal = F(normalize_amount(r['bal6']).strip())
    code = r['code'].strip()
    shift = max(0, len(code) - 2)
    line = place(140, (2, r['date6']), (13, code), (16 + shift, lj(r['ref'], 10)),
                 (27 + shift, lj(r['desc'], 40)), (70 + shift, rj(qty, 3)),
                 (75 + shift, rj(charge, 10)), (90 + shift, rj(credit, 10)),
                 (106 + shift, rj(bal, 10)))
    return line[:120]

def listing(p, rows, outpatient_flag=False):
    """the detailed listing after the first-page header, with the page state it leaves"""
    out = []
    page_no, page_lines, detail = 1, 14, 0
    charges, credits, balance = '', '', ''

    def amt(t):
        return Decimal(t) if is_number(t) else Decimal(0)

    def page_end():
        nonlocal page_no, page_lines, detail
        out.append(RULE118)
        out.append(place(120, (58, 'SUB-TOTAL =====> '), (75, rj(F(charges), 10)),
                         (90, rj(F(credits), 10)), (106, rj(F(balance), 10))))
        page_no += 1
        out.extend(continuation_header(p, page_no, balance))
        page_lines, detail = 12, 1

    for r in rows:
        if page_lines > 69:
            page_end()
        else:
            detail += 1
            if detail % 5 == 1 and detail != 1:
                out.append(' ' * 120)
                page_lines += 1
        if page_lines > 69:
            page_end()
        out.append(detail_line(r))
        page_lines += 1
        charges = mask_plain(amt(charges) + amt(r['charge6']))
        credits = mask_plain(amt(credits) + amt(r['credit6']))
        balance = normalize_amount(r['bal6']).strip()
    if not outpatient_flag:
        out.extend([' ' * 120] * (70 - page_lines))
    page_no += 1
    out.append('=' * 120)
    out.append(place(120, (76, 'TOTAL DUE TO HOSPITAL ======> '), (106, rj(F(balance), 10))))
    return out, page_no

# ---- work tables ----------------------------------------------------------------------

def amount_text(a):
    return general(a)

def work_rows(txns):
    """grid6 rows and Grid1 rows from the transactions in the procedure's order"""
    g6, g1 = [], []
    bal, sbal, room_days = Decimal(0), 0.0, 0
    for t in txns:
        dc, rc, a = t['drcr'].strip().upper(), t['code'].strip().upper(), t['amount']
        atext = amount_text(a)
        qty = t['qty']
        if dc != 'P' and rc not in ('MN', 'MP'):
            if rc != 'SS':
                bal = fixed(bal + dec(a))
            g6.append(dict(date6=ymd(t['date']), code=t['code'], ref=t['ref'], desc=t['desc'],
                           qty6='' if qty is None else number_text(abs(qty)),
                           charge6=atext if a >= 0 else '0',
                           credit6='0' if a >= 0 else number_text(-a),
                           bal6=number_text(bal)))
        if dc != 'P':
            charge, credit = (atext, '0') if a >= 0 else ('0', number_text(-a))
            if rc not in ('MN', 'MP'):
                sbal += a
        elif rc == 'MD':
            charge, credit = (atext, '0') if a >= 0 else ('0', atext)
        else:
            charge, credit = ('0', atext) if a >= 0 else (atext, '0')
        g1.append(dict(ref=t['ref'], code=t['code'], item=t['item'], desc=t['desc'],
                       debit=charge, credit=credit, name=t['revname'], side=t['side'],
                       section=t.get('section') or ''))
        if rc == 'RA' and qty is not None:
            q = int(Decimal(general(qty)).quantize(Decimal(1), rounding=ROUND_HALF_UP))
            days = 1 if q <= 1 else q
            if a > 0:
                room_days += days
            elif a < 0:
                room_days -= days
    return g6, g1, room_days

# ---- the summary (80 wide) --------------------------------------------------------------

def summary_header(p, page):
    b = banner(80, 59, 82, page)
    vat = 'VAT NO. ' + VATNO
    lines = b + [' ' * ((80 - len(vat)) // 2) + vat, ' ' * 80, lj(' ' * 25 + TITLE, 80), ' ' * 80]
    lines.append('PATIENT: ' + lj(p['name'], 35) + '  ADMISSION :' + lj(p['adm'], 10) + ' ROOM:' +
                 rj(p['room'], 7))
    lines.append('ADDRESS: ' + lj(p['address'], 35) + '  HOSPITAL #:' + lj(p['hosp'], 10) +
                 ' RATE:' + rj(mask_plain(p['rate']), 7))
    lines.append(' ' * 9 + ' ' * 35 + '  ADMITTED  :' + ymd(p['admdate']) + ' TIME:' +
                 rj(ampm(p['admtime']), 7))
    if p['dcrdate']:
        dis = ymd(p['dcrdate']) + ' TIME:' + rj(ampm(p['dcrtime']), 7)
    else:
        dis = ' ' * 11 + 'TIME:'
    lines.append(lj('ACCT NO: ' + lj('PERSONAL', 35) + '  DISCHARGED:' + dis, 80))
    lines.append(lj('COMPANY: ' + p['company'], 80))
    lines += ['=' * 80, lj(' ' * 28 + '* * * S U M M A R Y * * * ', 80), ' ' * 80]
    assert all(len(l) == 80 for i, l in enumerate(lines) if i != 3)
    return lines

def sort_key_text(v):
    try:
        return (0, float(v), '')
    except ValueError:
        return (1, 0.0, v)

def group(rows, label_key, sum_fn):
    rows.sort(key=lambda r: sort_key_text(r[label_key]))
    out = []
    for r in rows:
        if out and out[-1]['key'] == r[label_key].strip().upper():
            out[-1]['sum'] += sum_fn(r)
        else:
            out.append(dict(label=r[label_key], key=r[label_key].strip().upper(), sum=sum_fn(r),
                            first=r))
    return out

def amt_of(t):
    return float(t.replace(',', '')) if is_number(t) else 0.0

def A(x, w):
    return rj(paren(F(normalize_amount(general(0 if abs(x) < 1e-4 else x)))), w)

def Fx(x, w):
    return rj(paren(mask_grouped(x)), w)

def round2(x):
    return float(fixed(x))

def summary(p, g1, room_days, page, outpatient_flag=False):
    out = [''] if outpatient_flag else summary_header(p, page)
    g1 = sorted(g1, key=lambda r: sort_key_text(r['side']))
    grid2, grid3, grid4 = [], [], []
    T = dict(dep=0.0, pay=0.0, room=0.0, drugs=0.0, xray=0.0, orr=0.0, ded=0.0, mpay=0.0,
             refund=0.0, med=False)
    for r in g1:
        s, c = r['side'].strip().upper(), r['code'].strip().upper()
        d, k = amt_of(r['debit']), amt_of(r['credit'])
        if s == 'P':
            grid4.append(r)
        elif s == 'C':
            if c == 'PP':
                T['dep'] += k - d
            elif c == 'PY':
                T['pay'] += k - d
            elif c == 'MN':
                T['refund'] += d - k
            elif c in ('CA', 'SS'):
                i = r['item'].strip().upper()
                key = {'4784': 'room', 'SS1': 'room', '4785': 'drugs', 'SS2': 'drugs',
                       '4786': 'xray', 'SS3': 'xray'}.get(i, 'orr')
                T[key] += d - k
                T['ded'] += d - k
                T['med'] = True
            else:
                grid3.append(dict(label=r['name'], debit=r['debit'], credit=r['credit']))
        elif s == 'D':
            if c == 'MP':
                T['mpay'] += d - k
                T['med'] = True
            elif c == 'MN':
                pass
            elif c in ('SP', 'MT', 'DX', 'CA'):
                pass
            else:
                label = r['name']
                if c == 'LB':
                    label = {'F': 'SURGICAL PATHOLOGY', 'D': 'BACTERIOLOGY',
                             'J': 'BLOOD BANK'}.get(r['section'], r['name'])
                grid2.append(dict(label=label, debit=r['debit'], credit=r['credit']))
    net = lambda r: amt_of(r['debit'].strip()) - amt_of(r['credit'].strip())
    groups = group(grid2, 'label', net) + group(grid3, 'label', net)
    gross = 0.0
    for g in groups:
        gross += amt_of(general(g['sum']) if abs(g['sum']) >= 1e-4 else '0')
        label = g['label']
        if label.strip().upper() == 'ROOM & BOARD':
            days = '' if room_days == 0 else str(room_days)
            label += ' (' + days + (' day)' if room_days < 2 else ' days)')
        out.append(lj(fill_right(label, '.', 61), 61) + '  ' + A(g['sum'], 14))
    if groups:
        out.append(' ' * 63 + '-' * 14)
        if round2(T['pay']) != 0 or round2(T['dep']) != 0 or T['med'] or grid4:
            out.append(lj('GROSS', 61) + '  ' + Fx(gross, 14))
    r, pm, f = T['ded'], T['mpay'], T['refund']
    if round2(-r - pm - f) != 0:
        q = round2(-f - r)
        credits = T['pay'] + T['dep'] - r - f if q > pm else T['pay'] + T['dep'] + pm
    else:
        credits = T['pay'] + T['dep'] - r
    total, credits_r = round2(gross - credits), round2(credits)
    less = False
    if T['dep'] != 0 or T['pay'] != 0:
        if T['dep'] != 0:
            out.append(lj(fill_right("LESS: PATIENT'S DEPOSIT", '.', 61), 61) + '  ' +
                       Fx(-T['dep'], 14))
            less = True
            if T['pay'] != 0:
                out.append(lj(fill_right('      PAYMENT', '.', 61), 61) + '  ' + Fx(-T['pay'], 14))
        else:
            out.append(lj(fill_right('LESS: PAYMENT', '.', 61), 61) + '  ' + Fx(-T['pay'], 14))
            less = True
        out.append(' ' * 63 + '-' * 14)
        if T['med']:
            out.append(' ' * 63 + Fx(gross - (T['pay'] + T['dep']), 14))
    if T['med']:
        out.append('  SUB-TOTAL')
        kinds = [('MEDICARE ROOM', T['room'], -r), ('MEDICARE DRUGS', T['drugs'], -r),
                 ('MEDICARE XRAY/LAB/OTHERS', T['xray'], r), ('MEDICARE OR', T['orr'], r)]
        later = [T['drugs'], T['xray'], T['orr'], pm, -f]
        for i, (label, amount, tot) in enumerate(kinds):
            if round2(amount) == 0:
                continue
            line = lj(fill_right(label, '.', 36), 36) + ' ' * 8 + A(amount, 14)
            if all(round2(x) == 0 for x in later[i:]):
                line += ' ' * 5 + A(tot, 14)
            out.append(line)
        def label_part(name):
            return lj(name, 36) + ' ' * 13 if less else lj('LESS: ' + name, 42) + ' ' * 7
        if round2(pm) != 0:
            line = label_part('MEDICARE PAYMENT') + ' ' * 5 + A(-pm, 11)
            if round2(-f) == 0:
                line += ' ' * 3 + A(round2(-r) - round2(pm), 13) + '  ' + A(credits_r, 13)
            out.append(line)
        if round2(-f) != 0:
            out.append(label_part('MEDICARE REFUND') + ' ' * 5 + A(-f, 11) + ' ' * 3 +
                       A(round2(-r) - round2(pm) + round2(-f), 13) + '  ' + A(credits_r, 13))
        out.append(' ' * 44 + '-' * 14 + ' ' * 5 + '-' * 14)
    if round2(T['pay']) != 0 or round2(T['dep']) != 0 or T['med']:
        out.append(' ' * 50 + 'TOTAL' + ' ' * 8 + A(total, 14))
        out.append(' ' * 63 + '=' * 14)
    pf_charges = pf_payments = 0.0
    if grid4:
        def doctor(desc):
            i = desc.find('DR.')
            return (desc[i:] if i >= 0 else desc).strip().upper()
        fees = [dict(r, doc=doctor(r['desc'])) for r in grid4]
        fees.sort(key=lambda r: sort_key_text(r['doc']))
        groups = []
        for r in fees:
            a = amt_of(r['debit'].strip()) + amt_of(r['credit'].strip())
            if not groups or groups[-1]['doc'] != r['doc']:
                groups.append(dict(doc=r['doc'], item=r['item'], ch=0.0, py=0.0))
            groups[-1]['ch' if r['code'].strip().upper() == 'MD' else 'py'] += a
        rule = ' ' * 6 + '-' * 38 + ' ' * 3 + '-' * 14
        out += [' ' * 80, ' ' * 23 + '   * * * PROFESSIONAL FEES * * *', ' ' * 80,
                '    ' + '  DOCTOR' + ' ' * 18 + '   CHARGES' + ' ' * 7 + 'PAYMENT/DISCOUNT/MEDICARE',
                rule]
        for g in groups:
            ch, py = general(g['ch']), general(-g['py'])
            out.append(lj(lj(fill_right(g['item'].strip(), ' ', 4) + '-' + g['doc'], 30) +
                          Fx(amt_of(ch), 14) + '   ' + Fx(amt_of(py), 14), 80))
            pf_charges += amt_of(ch)
            pf_payments += amt_of(py)
        out += [rule, ' ' * 30 + A(pf_charges, 14) + '   ' + A(pf_payments, 14) + '  ' +
                A(pf_charges - pf_payments, 14), ' ' * 63 + '=' * 14, ' ' * 80]
    x = pf_charges - pf_payments + total
    def payfmt(v):
        return rj(mask_grouped(Decimal(normalize_amount(general(v)))), 14)
    if round2(x) < 0:
        out.append(' ' * 23 + 'PLEASE CLAIM THIS AMOUNT' + '=' * 12 + '> (' + payfmt(abs(x)) + ')')
    else:
        out.append(' ' * 23 + 'PLEASE PAY THIS AMOUNT' + '=' * 15 + '> ' + ' ' + payfmt(x))
    out.append(' ' * 63 + '=' * 14)
    return out

FOOTER = ['This is a preliminary statement. Charges not yet posted will be billed separately.',
          'Please settle your account at the Cashier before discharge.', '',
          'Thank you for trusting our hospital.']

def footer(kind):
    out = []
    if kind == 1:
        out = [' ' * 80] + FOOTER + [' ' * 80]
    return out + [' ' * 80, ' ' * 80, 'Certified Correct:', '__________________']

# ---- fixtures ---------------------------------------------------------------------------

REVENUE = {  # code: (name, side) as the empty database has them, plus the fixture's own
    'RA': ('ROOM & BOARD', 'D'), 'PH': ('PHARMACY', 'D'), 'LB': ('LABORATORY', 'D'),
    'XR': ('X-RAY', 'D'), 'OR': ('OPERATING ROOM', 'D'), 'MD': ('PROFESSIONAL FEE', 'P'),
    'PF': ('PROFESSIONAL FEE PAYMENT', 'P'), 'PP': ('DEPOSIT', 'C'), 'PY': ('PAYMENT', 'C'),
    'CA': ('MEDICARE DEDUCTION', 'C'), 'SS': ('SSS MEDICARE DEDUCTION', 'C'),
    'MN': ('MEDICARE REFUND', 'C'), 'MP': ('MEDICARE PAYMENT', 'D'), 'CD': ('DISCOUNT', 'C'),
    'NS': ('NURSING SUPPLIES', 'D'), 'ns': ('Nursing Supplies', 'D'),
}

def sql_text(v):
    if v is None:
        return 'NULL'
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    return repr(v)

def write_fixture(name, patient, txns, extra_revenue=()):
    billing = []
    billing.append("INSERT INTO tbPatient(IdNum, HospNum, AdmissionKind, PatientName, Address, "
                   "Company, AdmDate, AdmTime, DcrDate, DcrTime, RoomID, RoomRate, PatientType, "
                   "HospPlan) VALUES (%s);" % ', '.join(sql_text(v) for v in (
                       patient['adm'], patient['hosp'], patient['kind'], patient['name'],
                       patient['address'], patient['company'] or None, patient['admdate'],
                       patient['admtime'], patient['dcrdate'], patient['dcrtime'],
                       patient['room'], patient['rate'], 'P', 'S')))
    billing.append("INSERT INTO tbMaster(HospNum, LastName, FirstName, MiddleName, PatientStatus) "
                   "VALUES (%s, 'DELA CRUZ', 'JUAN', 'SANTOS', 'A');" % sql_text(patient['hosp']))
    for t in txns:
        billing.append("INSERT INTO tbTransactions(IdNum, TransDate, TransTime, RevenueID, ItemID, "
                       "ItemDesc, Quantity, Amount, DrCr, RefNum, RoomID, UserID, SectionID) "
                       "VALUES (%s);" % ', '.join(sql_text(v) for v in (
                           patient['adm'], t['date'], t['time'], t['code'], t['item'], t['desc'],
                           t['qty'], t['amount'], t['drcr'], t['ref'], patient['room'], 'NURSE1',
                           t.get('section'))))
    with open(os.path.join(FIX, name + '.billing.sql'), 'w') as f:
        f.write('\n'.join(billing) + '\n')
    if extra_revenue:
        with open(os.path.join(FIX, name + '.build_file.sql'), 'w') as f:
            for code in extra_revenue:
                nm, side = REVENUE[code]
                f.write("INSERT INTO tbRevenueCode(RevenueID, RevenueName, RevenueDrcr, "
                        "DepartmentName) VALUES (%s, %s, %s, 'NURSING SERVICE');\n"
                        % (sql_text(code), sql_text(nm), sql_text(side)))

def txn(date, time, code, amount, qty=1, drcr=None, item='', desc=None, ref=None, section=None):
    nm, side = REVENUE[code]
    return dict(date=date, time=time, code=code, amount=amount, qty=qty,
                drcr=drcr or ('D' if amount >= 0 else 'C'), item=item,
                desc=desc if desc is not None else nm + ' ' + item, ref=ref or 'R-' + time[:5],
                section=section, revname=nm, side=side)

def proc_order(txns):
    """the order of the room-and-doctor-last procedure"""
    def rank(t):
        if t['code'] == 'RA':
            return 1
        return 2 if t['side'] == 'P' else 0
    return sorted(txns, key=lambda t: (t['date'], rank(t), t['time']))

def write_golden(name, lines):
    # the store keeps a grave accent where a line has an apostrophe
    with open(os.path.join(HERE, name + '.txt'), 'w') as f:
        for l in lines:
            f.write(l.replace("'", '`') + '\n')

PATIENT = dict(adm='A1', hosp='H1', kind=1, name='DELA CRUZ, JUAN S.', address='QUEZON CITY',
               company='', admdate='2026-12-01', admtime='08:30:00', dcrdate='2026-12-04',
               dcrtime='15:15:00', room='301', rate=1500.0)

def listing_fixture():
    """120 ordinary rows over three pages, with rows the listing leaves out between them"""
    txns = []
    for i in range(120):
        day = '2026-12-%02d' % (1 + i // 40)
        time = '%02d:%02d:00' % (8 + (i % 40) // 4, (i % 4) * 15)
        code = ['PH', 'LB', 'XR', 'NS'][i % 4]
        amount = round(100 + (i * 37) % 900 + (i % 7) * 0.25, 2)
        if i % 17 == 16:
            amount = -amount / 2
            code = 'CD'
        txns.append(txn(day, time, code, amount, qty=(i % 5) or None if code != 'CD' else None,
                        item='I%03d' % i, desc='ITEM %03d' % i, ref='CS-%05d' % (1000 + i)))
    # rows the listing leaves out, and a discount that leaves the balance alone
    txns.append(txn('2026-12-01', '09:05:00', 'MD', 5000.0, qty=None, drcr='P',
                    desc='ATTENDING: DR. JOSE RIZAL'))
    txns.append(txn('2026-12-02', '09:05:00', 'MP', 800.0, qty=None, item='MP'))
    txns.append(txn('2026-12-02', '09:10:00', 'MN', -120.0, qty=None, item='MN'))
    txns.append(txn('2026-12-02', '09:20:00', 'SS', -250.0, qty=None, item='SS1',
                    desc='SSS DEDUCTION'))
    txns.append(txn('2026-12-03', '07:00:00', 'RA', 1500.0, qty=1, item='301',
                    desc='ROOM & BOARD - 301'))
    return txns

def summary_fixture():
    d = '2026-12-02'
    return [
        txn(d, '08:00:00', 'RA', 4500.0, qty=3, item='301', desc='ROOM & BOARD - 301'),
        txn(d, '08:01:00', 'RA', -1500.0, qty=1, item='301', desc='ROOM CREDIT'),
        txn(d, '09:00:00', 'PH', 1250.75, qty=5, item='PARA', desc='PARACETAMOL'),
        txn(d, '09:10:00', 'PH', 300.10, qty=2, item='AMOX', desc='AMOXICILLIN'),
        txn(d, '09:20:00', 'LB', 350.0, item='CBC', desc='CBC', section='H'),
        txn(d, '09:30:00', 'LB', 1200.0, item='BIO', desc='BIOPSY', section='F'),
        txn(d, '09:40:00', 'LB', 800.0, item='CUL', desc='CULTURE', section='D'),
        txn(d, '09:50:00', 'LB', 950.0, item='XM', desc='CROSSMATCH', section='J'),
        txn(d, '09:55:00', 'LB', 420.0, item='HP', desc='HISTOPATH', section='f'),
        txn(d, '10:00:00', 'NS', 150.0, item='GLV', desc='GLOVES'),
        txn(d, '10:05:00', 'ns', 75.5, item='SYR', desc='SYRINGE'),
        txn(d, '10:10:00', 'CD', -500.0, qty=None, item='CD', desc='HOSPITAL DISCOUNT'),
        txn(d, '10:20:00', 'PP', -3000.0, qty=None, item='OR', desc='DEPOSIT'),
        txn(d, '10:30:00', 'PY', -1000.0, qty=None, item='OR', desc='PARTIAL PAYMENT'),
        txn(d, '10:40:00', 'CA', -2000.0, qty=None, item='4784', desc='MEDICARE ROOM'),
        txn(d, '10:41:00', 'CA', -750.25, qty=None, item='4785', desc='MEDICARE DRUGS'),
        txn(d, '10:42:00', 'SS', -400.0, qty=None, item='SS3', desc='MEDICARE LAB'),
        txn(d, '10:43:00', 'CA', -300.0, qty=None, item='9999', desc='MEDICARE OR'),
        txn(d, '10:50:00', 'MP', 2500.0, qty=None, item='MP', desc='MEDICARE PAYMENT'),
        txn(d, '11:00:00', 'MD', 5000.0, qty=None, drcr='P', item='D01',
            desc='ATTENDING: DR. JOSE RIZAL'),
        txn(d, '11:05:00', 'MD', 2000.0, qty=None, drcr='P', item='D01',
            desc='FOLLOW UP DR. JOSE RIZAL'),
        txn(d, '11:10:00', 'PF', 1500.0, qty=None, drcr='P', item='D01', desc='DR. JOSE RIZAL'),
        txn(d, '11:20:00', 'MD', 3000.0, qty=None, drcr='P', item='D2', desc='DR. ANA SANTOS'),
    ]

def main():
    os.makedirs(FIX, exist_ok=True)
    # a three-page listing, detailed only
    txns = listing_fixture()
    write_fixture('listing', PATIENT, txns)
    g6, g1, days = work_rows(proc_order(txns))
    lines, _ = listing(PATIENT, g6)
    write_golden('listing', first_header(PATIENT) + lines)

    # summary groups, the Medicare block and professional fees, summary only
    p = dict(PATIENT, adm='A2', hosp='H2', company='PHILAM LIFE')
    txns = summary_fixture()
    write_fixture('summary', p, txns, extra_revenue=['ns'])
    g6, g1, days = work_rows(proc_order(txns))
    write_golden('summary', summary(p, g1, days, 1) + footer(1))

    # a full statement: listing, summary and footer in one viewer (screen), or two print jobs
    p3 = dict(PATIENT, adm='A3', hosp='H3', dcrdate=None, dcrtime=None)
    txns = [txn('2026-12-01', '09:00:00', 'PH', 1250.0, qty=2, item='P1', desc='CEFTRIAXONE 1G'),
            txn('2026-12-01', '10:00:00', 'XR', 800.0, qty=1, item='X1', desc="CHEST X-RAY PA"),
            txn('2026-12-01', '11:00:00', 'PY', -500.0, qty=None, item='OR1', desc='PAYMENT'),
            txn('2026-12-01', '08:00:00', 'RA', 1500.0, qty=1, item='301', desc='ROOM & BOARD'),
            txn('2026-12-02', '09:00:00', 'MD', 2500.0, qty=None, drcr='P', item='D9',
                desc='DR. MARIA CLARA')]
    write_fixture('full', p3, txns)
    g6, g1, days = work_rows(proc_order(txns))
    lst, page = listing(p3, g6)
    detailed = first_header(p3) + lst
    summ = summary(p3, g1, days, page) + footer(1)
    write_golden('full_screen', detailed + summ)
    write_golden('full_printer_1', detailed)
    write_golden('full_printer_2', summ)

    # the outpatient flag of a consolidated request: no padding, no summary header
    lst, page = listing(p3, g6, outpatient_flag=True)
    write_golden('full_outpatient_flag', first_header(p3) + lst +
                 summary(p3, g1, days, page, outpatient_flag=True) + footer(1))

    # Medicare deductions larger than the charges: the last deduction line carries the
    # total, nothing is taken as deposit or payment, and the patient claims
    p4 = dict(PATIENT, adm='A4', hosp='H4')
    txns = [txn('2026-12-02', '09:00:00', 'PH', 1000.0, qty=1, item='P1', desc='INSULIN'),
            txn('2026-12-02', '08:00:00', 'RA', 4500.0, qty=3, item='301', desc='ROOM 3 DAYS'),
            txn('2026-12-02', '10:00:00', 'CA', -6000.0, qty=None, item='4784',
                desc='MEDICARE ROOM')]
    write_fixture('medicare_claim', p4, txns)
    g6, g1, days = work_rows(proc_order(txns))
    write_golden('medicare_claim', summary(p4, g1, days, 1) + footer(1))

    # a Medicare payment and a refund without any deposit or payment line: the LESS: forms,
    # and the totals on the refund line
    p5 = dict(PATIENT, adm='A5', hosp='H5')
    txns = [txn('2026-12-02', '09:00:00', 'OR', 5000.0, qty=1, item='O1', desc='APPENDECTOMY'),
            txn('2026-12-02', '10:00:00', 'CA', -800.0, qty=None, item='9999', desc='MEDICARE OR'),
            txn('2026-12-02', '10:05:00', 'SS', -100.0, qty=None, item='SS3', desc='MEDICARE LAB'),
            txn('2026-12-02', '10:10:00', 'MP', 1000.0, qty=None, item='MP', desc='MEDICARE PAY'),
            txn('2026-12-02', '10:20:00', 'MN', -200.0, qty=None, item='MN', desc='REFUND'),
            # a room day charged and taken back: no day, and a group of 0.00
            txn('2026-12-02', '08:00:00', 'RA', 1500.0, qty=1, item='301', desc='ROOM'),
            txn('2026-12-02', '08:30:00', 'RA', -1500.0, qty=1, item='301', desc='ROOM CREDIT')]
    write_fixture('medicare_refund', p5, txns)
    g6, g1, days = work_rows(proc_order(txns))
    write_golden('medicare_refund', summary(p5, g1, days, 1) + footer(1))

if __name__ == '__main__':
    main()
