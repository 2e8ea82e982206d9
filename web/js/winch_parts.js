// The parts a card and a winch's page share: its values, its status and its alarms, each an
// element with data-field whose text is what is shown.
import { el, setChildren, setClass, setHidden, setText } from './dom.js';
import { alarmText, gaugeText, isWarning, numberText, recordingRateText, safetyFactorText,
  stackOrder, swlPercentText } from './format.js';
import { evaluateLink } from './link.js';

const STATUS = { live: '在线', waiting: '等待数据' };

function value(field, label, unit) {
  return el('div', { class: `value ${field}` },
    el('span', { class: 'label' }, label),
    el('span', { class: 'number', field }, ''),
    el('span', { class: 'unit' }, unit));
}

export function makeParts() {
  const parts = {
    name: el('span', { class: 'name', field: 'name' }),
    id: el('span', { class: 'id' }),
    status: el('span', { class: 'status', field: 'status' }),
    values: el('div', { class: 'values' },
      value('speed', 'SPD', 'km/h'), value('tension', 'TEN', 'kg'), value('depth', '深度', 'm')),
    wire: el('div', { class: 'wire' },
      el('span', { field: 'swl_percent' }), el('span', { field: 'safety_factor' })),
    alarms: el('div', { class: 'alarms', field: 'alarms' }),
  };
  for (const field of ['speed', 'tension', 'depth'])
    parts[field] = parts.values.querySelector(`[data-field="${field}"]`);
  parts.swl = parts.wire.querySelector('[data-field="swl_percent"]');
  parts.fs = parts.wire.querySelector('[data-field="safety_factor"]');
  return parts;
}

function alarmNodes(alarms, recordingShort) {
  const nodes = stackOrder(alarms).map((alarm) => {
    const warning = isWarning(alarm.kind);
    const cls = warning ? 'banner warning' : `banner alarm${alarm.acknowledged ? '' : ' flash'}`;
    return el('div', { class: cls }, alarmText(alarm));
  });
  // The recording rate's warning, under the alarms as on the display.
  if (recordingShort)
    nodes.push(el('div', { class: 'banner warning' },
      recordingRateText(recordingShort.rate, recordingShort.needed)));
  return nodes;
}

// Writes what changed since the last frame; returns the link view it judged.
export function renderParts(parts, root, store, winch, now) {
  const link = evaluateLink(store.times(winch), now);
  setText(parts.name, winch.name || winch.id);
  setText(parts.id, winch.id);
  setText(parts.status, link.banner || STATUS[link.kind] || '');
  setClass(root, 'stale', link.kind !== 'live');
  setClass(root, 'down', link.banner !== '');
  const t = winch.telemetry;
  setText(parts.speed, t ? gaugeText(t.speed) : '—');
  setText(parts.tension, t ? gaugeText(t.tension) : '—');
  setText(parts.depth, t ? numberText(t.depth) : '—');
  // The wire's figures only while the display names them.
  const hasSwl = t !== null && t.swlPercent !== undefined;
  const hasFs = t !== null && (t.fs !== undefined || hasSwl);
  setText(parts.swl, hasSwl ? swlPercentText(t.swlPercent) : '');
  setText(parts.fs, hasFs ? safetyFactorText(t.fs ?? null) : '');
  setHidden(parts.swl, !hasSwl);
  setHidden(parts.fs, !hasFs);
  setHidden(parts.wire, !hasSwl && !hasFs);
  // A display that has gone records nothing to warn of.
  const recordingShort = winch.online ? winch.wire?.recordingShort : undefined;
  const key = JSON.stringify([winch.alarms.map((a) => [a.kind, a.acknowledged, a.value]),
    recordingShort ?? null]);
  setChildren(parts.alarms, key, () => alarmNodes(winch.alarms, recordingShort));
  return link;
}
