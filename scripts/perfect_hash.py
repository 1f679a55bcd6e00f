"""The perfect-hash search shared by the table generators of the assembler, the compiler, the
template compiler and the logging library.

Each table hashes a word with lookup2 (Bob Jenkins' 1996 hash) and reads
row = displacement[bucket] ^ low, where bucket and low are two bit fields of the hash. place()
chooses one displacement per bucket so that every word lands on a row of its own.
"""
import sys

M32 = 0xFFFFFFFF


def _mix(a, b, c):
    a = (a - b - c) & M32; a ^= c >> 13
    b = (b - c - a) & M32; b ^= (a << 8) & M32
    c = (c - a - b) & M32; c ^= b >> 13
    a = (a - b - c) & M32; a ^= c >> 12
    b = (b - c - a) & M32; b ^= (a << 16) & M32
    c = (c - a - b) & M32; c ^= b >> 5
    a = (a - b - c) & M32; a ^= c >> 3
    b = (b - c - a) & M32; b ^= (a << 10) & M32
    c = (c - a - b) & M32; c ^= b >> 15
    return a, b, c


def lookup2(key, initval):
    """lookup2 of the bytes of key with the given initial value."""
    a = b = 0x9E3779B9
    c = initval
    n = len(key)
    i = 0
    while n - i >= 12:
        a = (a + int.from_bytes(key[i:i + 4], "little")) & M32
        b = (b + int.from_bytes(key[i + 4:i + 8], "little")) & M32
        c = (c + int.from_bytes(key[i + 8:i + 12], "little")) & M32
        a, b, c = _mix(a, b, c)
        i += 12
    c = (c + n) & M32
    for j, byte in enumerate(key[i:]):
        if j < 4:
            a = (a + (byte << (8 * j))) & M32
        elif j < 8:
            b = (b + (byte << (8 * (j - 4)))) & M32
        else:
            c = (c + (byte << (8 * (j - 7)))) & M32
    return _mix(a, b, c)[2]


def place(buckets, rows, size, choices=256, empty=0xFF, order=None, backtrack=False):
    """Chooses the displacements of a table of `rows` rows.

    buckets maps a bucket number (below `size`) to its [(low, item), ...]. Buckets are placed
    largest first, ties in bucket order (or in the given `order` of bucket numbers); each takes
    the smallest displacement below `choices` that puts all its items on free rows. With
    `backtrack`, a bucket that finds none undoes the choices before it in turn.
    Returns (displacement, table) -- displacement[bucket] for every bucket (`empty` where no word
    falls), table[row] the item on each row -- or None when no choice places every item.
    """
    if order is None:
        order = sorted(buckets, key=lambda b: (-len(buckets[b]), b))
    displacement = [empty] * size
    table = [None] * rows

    def fits(bucket, d):
        targets = [d ^ low for low, _ in buckets[bucket]]
        if len(set(targets)) != len(targets):
            return None
        if any(t >= rows or table[t] is not None for t in targets):
            return None
        return targets

    def fill(n):
        if n == len(order):
            return True
        bucket = order[n]
        for d in range(choices):
            targets = fits(bucket, d)
            if targets is None:
                continue
            for t, (_, item) in zip(targets, buckets[bucket]):
                table[t] = item
            displacement[bucket] = d
            if fill(n + 1):
                return True
            if not backtrack:
                return False
            for t in targets:
                table[t] = None
            displacement[bucket] = empty
        return False

    if not fill(0):
        return None
    return displacement, table


def write_text(text, argv):
    """Writes the generated text to the file named by argv[1], else to standard output."""
    if len(argv) > 1:
        with open(argv[1], "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
