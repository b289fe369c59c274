#!/usr/bin/env python3
"""Reference values of the account services' tests, computed by python's own libraries and
printed as JSON on standard output.

  account_fixtures.py digests '["hex", ...]'      SHA-1 of each input, read as a signed number in base 16
  account_fixtures.py server_id '[id, secret_hex, key_hex]'   the server id hash
  account_fixtures.py times '[[y, mo, d, h, mi, s, ms], ...]'  milliseconds since the epoch (datetime)
  account_fixtures.py payload '{...}'               the signed bytes of a chat message (struct), hex
"""
import datetime
import hashlib
import json
import struct
import sys


def signed_hex(digest):
    return format(int.from_bytes(digest, "big", signed=True), "x")


def main():
    kind, argument = sys.argv[1], json.loads(sys.argv[2])
    if kind == "digests":
        out = [signed_hex(hashlib.sha1(bytes.fromhex(h)).digest()) for h in argument]
    elif kind == "server_id":
        server_id, secret, key = argument
        out = signed_hex(hashlib.sha1(server_id.encode() + bytes.fromhex(secret) + bytes.fromhex(key)).digest())
    elif kind == "times":
        epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
        out = []
        for y, mo, d, h, mi, s, ms in argument:
            moment = datetime.datetime(y, mo, d, h, mi, s, ms * 1000, tzinfo=datetime.timezone.utc)
            out.append((moment - epoch) // datetime.timedelta(milliseconds=1))
    elif kind == "payload":
        a = argument
        text = a["text"].encode()
        seen = [bytes.fromhex(s) for s in a["last_seen"]]
        data = struct.pack(">i16s16siqqi", 1, bytes.fromhex(a["sender"]), bytes.fromhex(a["session"]), a["index"],
                           a["salt"], a["timestamp"], len(text))
        data += text + struct.pack(">i", len(seen)) + b"".join(seen)
        out = data.hex()
    else:
        raise SystemExit("unknown fixture kind " + kind)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
