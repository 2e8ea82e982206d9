// The page's pure parts against the display's and the follower's rules: number forms, alarm
// texts, the link's words and order, and what a payload from the broker may be.
// Run: node --test tests/web/
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { alarmText, format, gaugeText, numberText, recordingRateText, safetyFactorText, stackOrder,
  swlPercentText } from '../../web/js/format.js';
import { evaluateLink, nextLinkChange } from '../../web/js/link.js';
import { parseAlarms, parseRecentCasts, parseState, parseTelemetry } from '../../web/js/payloads.js';
import { MAX_WINCHES, TREND_POINTS, WinchStore } from '../../web/js/state.js';

const bytes = (value) => new TextEncoder().encode(typeof value === 'string' ? value
  : JSON.stringify(value));

test('numbers are written as the display writes them', () => {
  const cases = [
    [numberText, 1280, '1280.0'], [numberText, 0.5, '0.5'], [numberText, 1e-6, '0.000001'],
    [numberText, 1.5e-7, '1.5e-7'], [numberText, 1e21, '1e+21'], [numberText, 1e20, '100000000000000000000.0'],
    [numberText, 0, '0.0'], [numberText, -0, '-0.0'], [numberText, NaN, 'NaN'],
    [numberText, -Infinity, '-Infinity'], [numberText, 123456, '123456.0'],
    [format, 1280, '1280'], [format, -0, '0'], [format, 2.5, '2.5'], [format, 1e19, '10000000000000000000.0'],
    [format, 9007199254740993, '9007199254740992'],
    // The gauges' number: truncated toward zero.
    [gaugeText, 350.9, '350'], [gaugeText, -0.5, '0'], [gaugeText, NaN, '0'], [gaugeText, 65535, '65535'],
  ];
  for (const [fn, value, text] of cases) assert.equal(fn(value), text, `${fn.name}(${value})`);
});

test('alarms carry the display banner texts, values rounded half away from zero', () => {
  const cases = [
    [{ kind: 'tension_alarm', value: 5120 }, '张力过高 5120 kg'],
    [{ kind: 'tension_warning', value: 4499.5 }, '张力预警 4500 kg'],
    [{ kind: 'speed_alarm', value: 10250.5 }, '速度过高 10251'],
    [{ kind: 'slack', value: -2.5 }, '松绳 -3 kg'],
    [{ kind: 'link', value: 0 }, '通信中断报警'],
    [{ kind: 'wire_end', value: 85.4 }, '钢缆将尽 85 m'],
    [{ kind: 'wire_end_warning', value: 290 }, '钢缆余量不足 290 m'],
    // A kind this page does not know is shown, never hidden.
    [{ kind: 'winch_fire', value: 1 }, 'winch_fire 1'],
  ];
  for (const [alarm, text] of cases) assert.equal(alarmText(alarm), text);
  // Warnings stack below the alarms, as on the display, whatever order they came in.
  const kinds = stackOrder([{ kind: 'speed_alarm' }, { kind: 'tension_warning' },
    { kind: 'tension_alarm' }, { kind: 'wire_end_warning' }]).map((a) => a.kind);
  assert.deepEqual(kinds, ['speed_alarm', 'tension_alarm', 'tension_warning', 'wire_end_warning']);
  assert.equal(swlPercentText(93.4), '93% SWL');
  assert.equal(safetyFactorText(2.74), '安全系数 2.7');
  assert.equal(safetyFactorText(null), '安全系数 —');
});

// Started at 0; a broker connection at 1000 unless a case says otherwise.
const connected = (online, link, lastTelemetryAt = null) => ({
  startedAt: 0, brokerSince: 1000, stateKnown: true, online, link, lastTelemetryAt,
});

test('the link is named by the follower rules, the most basic cause first', () => {
  const never = { startedAt: 0, brokerSince: null, stateKnown: false, online: false,
    link: 'disconnected', lastTelemetryAt: null };
  const noState = { ...never, brokerSince: 1000 };
  const lost = { ...connected(true, 'live', 5000), brokerSince: null, stateKnown: false };
  const outage = { ...connected(true, 'live', 5000), brokerSince: 20000 };
  const cases = [
    ['a first connection has its grace', never, 1999, 'waiting', ''],
    ['no broker after the grace', never, 2000, 'down', '消息服务器未连接'],
    ['the broker gone outranks everything', lost, 5100, 'down', '消息服务器未连接'],
    ['no retained state yet', noState, 2500, 'waiting', ''],
    ['no state at all means no display', noState, 3000, 'down', '主显示离线'],
    ['the display Will', connected(false, 'live', 5000), 5100, 'down', '主显示离线'],
    ['the display gateway is down', connected(true, 'disconnected', 5000), 5100, 'down', '网关未连接'],
    ['live and fresh', connected(true, 'live', 5000), 6999, 'live', ''],
    ['live but telemetry stopped', connected(true, 'live', 5000), 7000, 'silent', '数据中断 2 秒'],
    ['seconds count from the last telemetry', connected(true, 'silent', 5000), 17999, 'silent',
      '数据中断 12 秒'],
    ['fresh telemetry wins over a late silent state', connected(true, 'silent', 5000), 5500, 'live', ''],
    ['the display waits for its gateway', connected(true, 'waiting'), 9000, 'waiting', ''],
    ['live without telemetry yet', connected(true, 'live'), 2999, 'waiting', ''],
    ['live and never any telemetry', connected(true, 'live'), 4000, 'silent', '数据中断 3 秒'],
    ['after an outage telemetry must come again', outage, 21000, 'waiting', ''],
    ['after an outage the gap counts across it', outage, 22000, 'silent', '数据中断 17 秒'],
  ];
  for (const [name, times, now, kind, banner] of cases) {
    const view = evaluateLink(times, now);
    assert.deepEqual([view.kind, view.banner], [kind, banner], name);
  }
  // The page wakes when the words change: the silence limit, then each new second.
  assert.equal(nextLinkChange(connected(true, 'live', 5000), 5500), 7000);
  assert.equal(nextLinkChange(connected(true, 'live', 5000), 7100), 8000);
  assert.equal(nextLinkChange(connected(true, 'disconnected', 5000), 9000), null);
});

test('a payload is taken only when it is what a display sends', () => {
  const refused = [
    [parseTelemetry, 'not json', 'not JSON'],
    [parseTelemetry, [1, 2], 'not a JSON object'],
    [parseTelemetry, { speed: 1, tension: '2', depth: 3 }, '"tension" is not a number'],
    [parseTelemetry, { speed: 1, tension: 2 }, '"depth" is not a number'],
    [parseTelemetry, 'x'.repeat(70000), 'over 65536 bytes'],
    [parseState, { online: 'yes' }, '"online" is not true or false'],
    [parseState, { online: true, link: 'up' }, '"link" is not live, waiting, silent or disconnected'],
    [parseState, { online: true, link: 'live', limits: { tension_warning: 1 } },
      '"limits": "tension_alarm" is not a number'],
    [parseAlarms, { active: {} }, '"active" is not a list'],
    [parseAlarms, { active: [{ kind: 'slack', acknowledged: 1, value: 1, limit: 1 }] },
      '"acknowledged" is not true or false'],
    [parseRecentCasts, { casts: [{ number: 'x' }] }, '"number" is not an integer'],
  ];
  for (const [parse, payload, error] of refused)
    assert.deepEqual(parse(bytes(payload)), { error }, `${parse.name} ${JSON.stringify(payload)}`);
  assert.deepEqual(parseTelemetry(bytes({ speed: 1, tension: 2, depth: 3.5, fs: null, swl_percent: 0.4 }))
    .value, { speed: 1, tension: 2, depth: 3.5, fs: null, swlPercent: 0.4 });
  assert.deepEqual(parseState(bytes({ online: false })).value, { online: false });
  assert.equal(parseState(bytes({ online: true, link: 'live', name: 'n'.repeat(80) })).value.name.length, 64);
  const twice = { kind: 'slack', acknowledged: false, value: 1, limit: 0, since: '2026-12-18T08:00:00Z' };
  assert.equal(parseAlarms(bytes({ active: [twice, twice] })).value.length, 1);
  assert.equal(parseAlarms(bytes({ active: [twice] })).value[0].since, Date.UTC(2026, 11, 18, 8));
});

test('the store follows each winch by its topics and keeps its trend bounded', () => {
  let now = 0;
  const store = new WinchStore('ship/kestrow', () => now);
  const send = (topic, payload) => store.handle(topic, bytes(payload));
  store.setConnected(true);
  send('ship/kestrow/aft/state', { online: true, link: 'live', name: 'Aft' });
  send('ship/kestrow/bad id/state', { online: true, link: 'live' }); // not a winch id
  send('ship/kestrow/aft/calibration', { para1_0: 1 }); // not for the page
  send('other/aft/state', { online: true, link: 'live' });
  assert.deepEqual([...store.winches.keys()], ['aft']);
  assert.equal(store.winches.get('aft').name, 'Aft');
  send('ship/kestrow/aft/state', { online: false }); // the Will keeps the name
  assert.equal(store.winches.get('aft').online, false);
  assert.equal(store.winches.get('aft').name, 'Aft');
  for (let i = 0; i < TREND_POINTS + 5; i++)
    send('ship/kestrow/aft/telemetry', { speed: i, tension: 2, depth: 3 });
  const trend = store.winches.get('aft').trend;
  assert.ok(trend.t.length <= TREND_POINTS);
  assert.equal(trend.speed.at(-1), TREND_POINTS + 4);
  store.setConnected(false); // the retained state comes again with the next connection
  assert.equal(store.winches.get('aft').stateKnown, false);
  store.handle('ship/kestrow/aft/state', new Uint8Array(0)); // its retained state cleared
  assert.equal(store.winches.size, 0);
  for (let i = 0; i < MAX_WINCHES + 10; i++) send(`ship/kestrow/w${i}/state`, { online: false });
  assert.equal(store.winches.size, MAX_WINCHES);
});

test('a recording rate short of the wire\'s need is read from the wire and said as the display says it', () => {
  const wire = { id: 'EM-7', kind: 'em-cable', swl: 4000, abl: 10000, fs: 2.5, length: 6000, left: 5500 };
  const read = (extra) => parseState(bytes({ online: true, link: 'live', wire: { ...wire, ...extra } }))
    .value.wire.recordingShort;
  assert.deepEqual(read({ recording_short: { rate: 2.4, needed: 3 } }), { rate: 2.4, needed: 3 });
  for (const extra of [{}, { recording_short: null }, { recording_short: { rate: '2', needed: 3 } },
    { recording_short: { rate: 3, needed: 3 } }, { recording_short: [2, 3] }])
    assert.equal(read(extra), undefined, JSON.stringify(extra));
  assert.equal(recordingRateText(2.47, 3), '记录频率不足 2.4 Hz (需 3 Hz)');
  assert.equal(recordingRateText(19.96, 20), '记录频率不足 19.9 Hz (需 20 Hz)');
});
