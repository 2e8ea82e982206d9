// The display's texts and number forms, so that the page never tells a value differently.

// Number text: integral values end in ".0"; JavaScript's own shortest form is otherwise the
// display's (positional from 1e-7 up to 1e21, exponent form beyond, "1e+21", "1.5e-7").
export function numberText(value) {
  if (Number.isNaN(value)) return 'NaN';
  if (value === Infinity) return 'Infinity';
  if (value === -Infinity) return '-Infinity';
  if (value === 0) return Object.is(value, -0) ? '-0.0' : '0.0';
  const text = String(value);
  return /[.e]/.test(text) ? text : text + '.0';
}

const TWO_63 = 9223372036854775808;

// An integral value as a plain integer, any other value as number text.
export function format(value) {
  if (Number.isFinite(value) && Math.trunc(value) === value && value >= -TWO_63 && value < TWO_63)
    return Object.is(value, -0) ? '0' : BigInt(value).toString();
  return numberText(value);
}

// The gauges' large number: truncated toward zero, plain digits (NaN shows 0).
export function gaugeText(value) {
  if (Number.isNaN(value)) return '0';
  if (value >= 9.2e18) return '9223372036854775807';
  if (value <= -9.2e18) return '-9223372036854775808';
  return format(Math.trunc(value));
}

// C++'s std::round: halves away from zero.
export function roundHalfAway(value) {
  return Math.sign(value) * Math.round(Math.abs(value));
}

export const ALARM_TITLES = {
  tension_alarm: '张力过高',
  tension_warning: '张力预警',
  speed_alarm: '速度过高',
  slack: '松绳',
  link: '通信中断报警',
  wire_end: '钢缆将尽',
  wire_end_warning: '钢缆余量不足',
};

// Warnings are amber and never flash; every other kind, a new one too, is an alarm.
export function isWarning(kind) {
  return kind === 'tension_warning' || kind === 'wire_end_warning';
}

// As on the display: alarms first, warnings below them, each kind in the order it came.
export function stackOrder(alarms) {
  return [...alarms.filter((a) => !isWarning(a.kind)), ...alarms.filter((a) => isWarning(a.kind))];
}

export function alarmTitle(kind) {
  return ALARM_TITLES[kind] ?? kind;
}

// The banner's text on the display: title, value (rounded) and unit.
export function alarmText(alarm) {
  const value = format(roundHalfAway(alarm.value));
  switch (alarm.kind) {
    case 'tension_alarm':
    case 'tension_warning':
    case 'slack':
      return `${alarmTitle(alarm.kind)} ${value} kg`;
    case 'speed_alarm':
      return `${alarmTitle(alarm.kind)} ${value}`;
    case 'link':
      return alarmTitle(alarm.kind);
    case 'wire_end':
    case 'wire_end_warning':
      return `${alarmTitle(alarm.kind)} ${value} m`;
    default:
      return `${alarmTitle(alarm.kind)} ${value}`;
  }
}

// The display's wire figures under the tension gauge.
export function swlPercentText(percent) {
  return `${format(roundHalfAway(percent))}% SWL`;
}

// "记录频率不足 2.4 Hz (需 3 Hz)", the rate cut to tenths as the display shows it.
export function recordingRateText(rate, needed) {
  return `记录频率不足 ${format(Math.floor(rate * 10) / 10)} Hz (需 ${format(needed)} Hz)`;
}

export function safetyFactorText(fs) {
  return fs === null ? '安全系数 —' : `安全系数 ${fs.toFixed(1)}`;
}

function pad(n) {
  return String(n).padStart(2, '0');
}

// "yyyy-MM-dd HH:mm:ss" in the browser's local time, as the display's cast list.
export function localTimeText(ms) {
  if (!Number.isFinite(ms)) return '—';
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

// "H:MM:SS".
export function durationText(ms) {
  const s = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(s / 3600)}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}`;
}

export function metresText(metres) {
  return `${metres.toFixed(1)} m`;
}

export function kilogramsText(kg) {
  return `${kg.toFixed(0)} kg`;
}
