// What a winch's display publishes, read from untrusted bytes: each reader returns
// { value } or { error }, never throws, and takes nothing it cannot check.

export const MAX_PAYLOAD_BYTES = 64 * 1024;
const MAX_NAME = 64;
const LINKS = new Set(['live', 'waiting', 'silent', 'disconnected']);
const ID = /^[A-Za-z0-9_-]{1,16}$/;

const decoder = new TextDecoder('utf-8', { fatal: true });

function object(bytes) {
  if (bytes.length > MAX_PAYLOAD_BYTES) return { error: `over ${MAX_PAYLOAD_BYTES} bytes` };
  let json;
  try {
    json = JSON.parse(decoder.decode(bytes));
  } catch {
    return { error: 'not JSON' };
  }
  if (json === null || typeof json !== 'object' || Array.isArray(json))
    return { error: 'not a JSON object' };
  return { json };
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);

function numbers(source, keys, into) {
  for (const key of keys) {
    if (!isNumber(source[key])) return `"${key}" is not a number`;
    into[key] = source[key];
  }
  return null;
}

export function isWinchId(id) {
  return ID.test(id);
}

// {"time":…,"speed":S,"tension":T,"depth":D} and, with a wire in use, "fs" and "swl_percent".
export function parseTelemetry(bytes) {
  const { json, error } = object(bytes);
  if (error) return { error };
  const value = {};
  const wrong = numbers(json, ['speed', 'tension', 'depth'], value);
  if (wrong) return { error: wrong };
  // Below 1 % of SWL the display shows no factor: null, or a value that is not a number.
  if ('fs' in json) value.fs = isNumber(json.fs) && json.fs >= 0 ? json.fs : null;
  if (isNumber(json.swl_percent)) value.swlPercent = json.swl_percent;
  return { value };
}

// {"online":false} (the Will), or online with its link, name, limits and wire.
export function parseState(bytes) {
  const { json, error } = object(bytes);
  if (error) return { error };
  if (typeof json.online !== 'boolean') return { error: '"online" is not true or false' };
  if (!json.online) return { value: { online: false } };
  if (!LINKS.has(json.link))
    return { error: '"link" is not live, waiting, silent or disconnected' };
  const value = { online: true, link: json.link };
  if (typeof json.name === 'string') value.name = [...json.name].slice(0, MAX_NAME).join('');
  if ('limits' in json) {
    const limits = {};
    const wrong = json.limits && typeof json.limits === 'object'
      ? numbers(json.limits, ['tension_warning', 'tension_alarm', 'speed_alarm', 'slack'], limits)
      : 'not an object';
    if (wrong) return { error: `"limits": ${wrong}` };
    value.limits = limits;
  }
  if (json.wire === null) value.wire = null;
  else if (json.wire && typeof json.wire === 'object') value.wire = readWire(json.wire);
  return { value };
}

function readWire(wire) {
  const out = {};
  if (typeof wire.id === 'string') out.id = wire.id.slice(0, 32);
  if (typeof wire.kind === 'string') out.kind = wire.kind.slice(0, 32);
  for (const key of ['swl', 'abl', 'fs', 'length', 'left'])
    if (isNumber(wire[key])) out[key] = wire[key];
  if (typeof wire.test_due === 'string') out.testDue = wire.test_due.slice(0, 10);
  // Said only while the display records below what the wire's factor asks for.
  const short = wire.recording_short;
  if (short && typeof short === 'object' && isNumber(short.rate) && isNumber(short.needed) &&
      short.rate >= 0 && short.needed > 0 && short.rate < short.needed)
    out.recordingShort = { rate: short.rate, needed: short.needed };
  return out;
}

function utcMs(text) {
  const ms = typeof text === 'string' ? Date.parse(text) : NaN;
  return Number.isFinite(ms) ? ms : null;
}

// {"active":[{"kind","acknowledged","value","limit","since"}…]}, newest first; a kind named
// twice is taken once.
export function parseAlarms(bytes) {
  const { json, error } = object(bytes);
  if (error) return { error };
  if (!Array.isArray(json.active)) return { error: '"active" is not a list' };
  const alarms = [];
  for (const entry of json.active) {
    if (!entry || typeof entry !== 'object' || typeof entry.kind !== 'string' || !entry.kind)
      return { error: '"kind" is not text' };
    if (typeof entry.acknowledged !== 'boolean')
      return { error: '"acknowledged" is not true or false' };
    const alarm = { kind: entry.kind.slice(0, 32), acknowledged: entry.acknowledged };
    const wrong = numbers(entry, ['value', 'limit'], alarm);
    if (wrong) return { error: wrong };
    alarm.since = utcMs(entry.since);
    if (!alarms.some((a) => a.kind === alarm.kind)) alarms.push(alarm);
  }
  return { value: alarms };
}

const CAST_NUMBERS = ['max_depth', 'max_tension', 'max_tension_depth', 'max_payout_speed',
  'max_haul_speed'];

// {"casts":[…]}: the last ended casts, newest first, each as the `casts` topic sends it.
export function parseRecentCasts(bytes) {
  const { json, error } = object(bytes);
  if (error) return { error };
  if (!Array.isArray(json.casts)) return { error: '"casts" is not a list' };
  const casts = [];
  for (const entry of json.casts.slice(0, 10)) {
    if (!entry || typeof entry !== 'object' || !Number.isInteger(entry.number))
      return { error: '"number" is not an integer' };
    const cast = { number: entry.number, start: utcMs(entry.start), end: utcMs(entry.end) };
    // A figure the display could not give (null) shows as a dash.
    for (const key of CAST_NUMBERS) cast[key] = isNumber(entry[key]) ? entry[key] : null;
    casts.push(cast);
  }
  return { value: casts };
}
