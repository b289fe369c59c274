#!/usr/bin/env python3
"""The machine as the debug overlay describes it, read from /proc: the total memory as the client
formats sizes ("%.0f MB" below 1 GiB, else "%.1f GB"), then the number of processors."""
total = 0
with open("/proc/meminfo") as f:
    for line in f:
        if line.startswith("MemTotal:"):
            total = int(line.split()[1]) * 1024
if total < 1 << 30:
    print("%.0f MB" % (total / 1048576.0))
else:
    print("%.1f GB" % (total / 1073741824.0))
count = 0
with open("/proc/cpuinfo") as f:
    for line in f:
        if line.startswith("processor"):
            count += 1
print(count)
