// One winch's page (#/winch/<id>): large numbers, the trend since the page opened, the alarms
// with their values, limits and times, the limits, the wire and the last casts.
import { el, setChildren, setHidden, setText } from './dom.js';
import { alarmText, durationText, format, isWarning, kilogramsText, localTimeText, metresText,
  roundHalfAway } from './format.js';
import { Trend } from './trend.js';
import { makeParts, renderParts } from './winch_parts.js';

const dash = (v, text) => (v === null || v === undefined ? '—' : text(v));

function table(headings, rows) {
  return el('table', {},
    el('thead', {}, el('tr', {}, ...headings.map((h) => el('th', {}, h)))),
    el('tbody', {}, ...rows.map((cells) => el('tr', {}, ...cells.map((c) => el('td', {}, c))))));
}

export class Detail {
  constructor(id) {
    this.id = id;
    this.parts = makeParts();
    const p = this.parts;
    this.alarmTable = el('div', { class: 'alarm-table' });
    this.limits = el('div', { class: 'facts' });
    this.wireFacts = el('div', { class: 'facts' });
    this.casts = el('div', { class: 'casts' });
    this.trendBox = el('div', { class: 'trend' });
    this.wireSection = el('section', {}, el('h2', {}, '钢缆'), this.wireFacts);
    this.root = el('section', { class: 'detail', 'data-winch': id },
      el('a', { class: 'back', href: '#/' }, '‹ 全部绞车'),
      el('header', { class: 'detail-head' }, p.name, p.id, p.status),
      p.alarms,
      el('div', { class: 'big' }, p.values, p.wire),
      el('section', {}, el('h2', {}, '趋势（本页打开以来）'), this.trendBox),
      el('section', {}, el('h2', {}, '报警'), this.alarmTable),
      el('section', {}, el('h2', {}, '报警限值'), this.limits),
      this.wireSection,
      el('section', {}, el('h2', {}, '最近作业'), this.casts));
    this.trend = null;
  }

  // Every write of this page, inside the frame.
  render(store, now, theme) {
    const winch = store.winches.get(this.id);
    if (!winch) {
      setText(this.parts.status, '没有这台绞车的消息');
      return;
    }
    renderParts(this.parts, this.root, store, winch, now);
    setChildren(this.alarmTable, JSON.stringify(winch.alarms), () => [
      winch.alarms.length === 0 ? el('p', { class: 'quiet' }, '没有报警') : table(
        ['报警', '数值', '限值', '开始', '状态'],
        winch.alarms.map((a) => [alarmText(a), format(roundHalfAway(a.value)), format(a.limit),
          localTimeText(a.since ?? NaN),
          isWarning(a.kind) ? '预警' : a.acknowledged ? '已确认' : '未确认']))]);
    setChildren(this.limits, JSON.stringify(winch.limits), () => {
      const l = winch.limits;
      if (!l) return [el('p', { class: 'quiet' }, '—')];
      return [table(['张力预警', '张力过高', '速度过高', '松绳'],
        [[kilogramsText(l.tension_warning), kilogramsText(l.tension_alarm),
          format(l.speed_alarm), kilogramsText(l.slack)]])];
    });
    setHidden(this.wireSection, !winch.wire);
    setChildren(this.wireFacts, JSON.stringify(winch.wire ?? null), () => {
      const w = winch.wire;
      if (!w) return [];
      return [table(['钢缆', '种类', 'SWL', 'ABL', '安全系数', '长度', '余量', '试验到期'],
        [[w.id ?? '—', w.kind ?? '—', dash(w.swl, kilogramsText), dash(w.abl, kilogramsText),
          dash(w.fs, (v) => v.toFixed(1)), dash(w.length, metresText), dash(w.left, metresText),
          w.testDue ?? '—']])];
    });
    setChildren(this.casts, JSON.stringify(winch.casts), () => {
      if (winch.casts === null) return [el('p', { class: 'quiet' }, '等待绞车显示屏的作业记录')];
      if (winch.casts.length === 0) return [el('p', { class: 'quiet' }, '暂无作业记录')];
      return [table(['作业', '开始', '时长', '最大深度', '最大张力', '最大放缆速度', '最大收缆速度'],
        winch.casts.map((c) => [`#${c.number}`, localTimeText(c.start ?? NaN),
          c.start !== null && c.end !== null ? durationText(c.end - c.start) : '—',
          dash(c.max_depth, metresText), dash(c.max_tension, kilogramsText),
          dash(c.max_payout_speed, (v) => format(roundHalfAway(v))),
          dash(c.max_haul_speed, (v) => format(roundHalfAway(v)))]))];
    });
    if (!this.trend || this.trend.theme !== theme) {
      this.trend?.destroy();
      this.trend = new Trend(this.trendBox, theme);
    }
    this.trend.draw(winch);
  }

  destroy() {
    this.trend?.destroy();
    this.root.remove();
  }
}
