"""The C library's iconv, called through ctypes, for the table generators.

The converters' tables are generated from glibc's iconv so that they decode
as the platform's own conversion does; the tests check them against the same
iconv at run time.
"""
import ctypes
import ctypes.util

_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]

_FAILED = ctypes.c_size_t(-1).value
_handles = {}


def _handle(charset):
    if charset not in _handles:
        cd = _libc.iconv_open(b"UCS-4LE", charset.encode())
        if cd is None or cd == _FAILED:
            raise LookupError("iconv does not know " + charset)
        _handles[charset] = cd
    return _handles[charset]


def decode(charset, data):
    """(code points, ok): what iconv makes of data from its initial state,
    flushed at the end; ok is False when it stopped at an invalid or
    incomplete sequence (the code points are those made before it)."""
    cd = _handle(charset)
    _libc.iconv(cd, None, None, None, None)
    src = ctypes.create_string_buffer(bytes(data), len(data))
    out = ctypes.create_string_buffer(4 * (len(data) + 8))
    inp = ctypes.c_char_p(ctypes.addressof(src))
    inleft = ctypes.c_size_t(len(data))
    outp = ctypes.c_char_p(ctypes.addressof(out))
    outleft = ctypes.c_size_t(len(out))
    ok = _libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                     ctypes.byref(outleft)) != _FAILED
    if ok:
        ok = _libc.iconv(cd, None, None, ctypes.byref(outp), ctypes.byref(outleft)) != _FAILED
    raw = out.raw[:len(out) - outleft.value]
    return [int.from_bytes(raw[i:i + 4], "little") for i in range(0, len(raw), 4)], ok


def one_char(charset, data):
    """The single Basic Multilingual Plane character iconv makes of data, else None."""
    chars, ok = decode(charset, data)
    if not ok or len(chars) != 1 or chars[0] > 0xFFFF:
        return None
    return chars[0]
