// Numbers and ids as the page shows them.

export function formatBytes(n) {
  if (n < 1024 * 1024) return `${Math.max(1, Math.round(n / 1024))} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / 1048576).toFixed(n < 100 * 1024 * 1024 ? 1 : 0)} MB`;
  return `${(n / 1073741824).toFixed(2)} GB`;
}

function shortened(n, unit, tenUnits, suffix) {
  const text = (n / unit).toFixed(n < tenUnits ? 1 : 0);
  return (text.endsWith('.0') ? text.slice(0, -2) : text) + suffix;
}

export function formatCount(n) {
  if (n >= 1000000) return shortened(n, 1000000, 10000000, 'M');
  if (n >= 1000) return shortened(n, 1000, 10000, 'K');
  return String(n);
}

export function formatAccountId(id) {
  if (typeof id !== 'string' || id.length !== 32) return id;
  return [id.slice(0, 8), id.slice(8, 12), id.slice(12, 16), id.slice(16, 20), id.slice(20)].join('-');
}
