# For each line of hex bytes in the given file: "<md5 hex> <sha256 hex>" from hashlib.
import hashlib
import sys

with open(sys.argv[1]) as f:
    for line in f:
        data = bytes.fromhex(line.strip())
        print(hashlib.md5(data).hexdigest(), hashlib.sha256(data).hexdigest())
