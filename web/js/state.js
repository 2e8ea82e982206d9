// Every winch under the prefix, as plain objects that the broker's messages update. Nothing here
// touches the page: the view reads this state once per animation frame.
import { parseAlarms, parseRecentCasts, parseState, parseTelemetry, isWinchId }
  from './payloads.js';

// Kept per winch for the trend: at 20 Hz, 30 minutes.
export const TREND_POINTS = 36000;
// Winches followed at most: a flood of made-up ids must not grow the page without end.
export const MAX_WINCHES = 32;

const LEAVES = ['telemetry', 'state', 'alarms', 'casts/recent'];

function newWinch(id) {
  return {
    id,
    name: '',
    stateKnown: false, // a state has come on this connection
    online: false,
    link: 'disconnected',
    limits: null,
    wire: undefined, // undefined: the display says nothing of wires
    lastTelemetryAt: null,
    telemetry: null, // {speed, tension, depth, fs?, swlPercent?}
    alarms: [],
    casts: null, // null until the display's list has come
    trend: { t: [], tension: [], speed: [] },
    trendVersion: 0,
  };
}

export class WinchStore {
  constructor(prefix, now = () => performance.now()) {
    this.prefix = prefix;
    this.now = now;
    this.startedAt = now();
    this.brokerSince = null;
    this.winches = new Map();
    this.version = 0; // bumped by every change the view must show
    this.onChange = () => {};
    this.refused = new Map(); // topic leaf -> the last reason, so each is said once
  }

  topics() {
    return LEAVES.map((leaf) => `${this.prefix}/+/${leaf}`);
  }

  setConnected(connected) {
    if (connected === (this.brokerSince !== null)) return;
    this.brokerSince = connected ? this.now() : null;
    // The retained state comes again with the next connection.
    if (!connected) for (const winch of this.winches.values()) winch.stateKnown = false;
    this.changed();
  }

  changed() {
    this.version++;
    this.onChange();
  }

  // One message from the broker: topic as text, payload as bytes.
  handle(topic, payload) {
    const head = `${this.prefix}/`;
    if (!topic.startsWith(head)) return;
    const rest = topic.slice(head.length);
    const slash = rest.indexOf('/');
    const id = rest.slice(0, slash);
    const leaf = rest.slice(slash + 1);
    if (slash < 0 || !isWinchId(id) || !LEAVES.includes(leaf)) return;
    // A technician clears a winch that has left the ship by clearing its retained state.
    if (leaf === 'state' && payload.length === 0) {
      if (this.winches.delete(id)) this.changed();
      return;
    }
    const reader = { telemetry: parseTelemetry, state: parseState, alarms: parseAlarms,
      'casts/recent': parseRecentCasts }[leaf];
    const { value, error } = reader(payload);
    if (error) return this.refuse(topic, leaf, error);
    this.refused.delete(leaf);
    let winch = this.winches.get(id);
    if (!winch) {
      // A winch first seen through a stray empty list is not worth a card.
      if (leaf === 'alarms' && value.length === 0) return;
      if (this.winches.size >= MAX_WINCHES)
        return this.refuse(topic, 'winches', `more than ${MAX_WINCHES} winches`);
      winch = newWinch(id);
      this.winches.set(id, winch);
    }
    if (leaf === 'telemetry') this.telemetry(winch, value);
    else if (leaf === 'state') this.state(winch, value);
    else if (leaf === 'alarms') winch.alarms = value;
    else winch.casts = value;
    this.changed();
  }

  refuse(topic, leaf, error) {
    if (this.refused.get(leaf) === error) return;
    this.refused.set(leaf, error);
    console.warn(`${topic} ignored: ${error}`);
  }

  telemetry(winch, value) {
    winch.lastTelemetryAt = this.now();
    winch.telemetry = value;
    const trend = winch.trend;
    trend.t.push(Date.now() / 1000);
    trend.tension.push(value.tension);
    trend.speed.push(value.speed);
    if (trend.t.length > TREND_POINTS) {
      // Dropped in blocks, so that a long run does not shift the arrays at every message.
      const drop = TREND_POINTS / 10;
      for (const key of ['t', 'tension', 'speed']) trend[key].splice(0, drop);
    }
    winch.trendVersion++;
  }

  state(winch, value) {
    winch.stateKnown = true;
    winch.online = value.online;
    if (!value.online) return; // the Will says nothing more
    winch.link = value.link;
    if (value.name !== undefined) winch.name = value.name;
    if (value.limits) winch.limits = value.limits;
    if ('wire' in value) winch.wire = value.wire;
  }

  // The link times of one winch, as the follower's rules take them.
  times(winch) {
    return {
      startedAt: this.startedAt,
      brokerSince: this.brokerSince,
      stateKnown: winch.stateKnown,
      online: winch.online,
      link: winch.link,
      lastTelemetryAt: winch.lastTelemetryAt,
    };
  }

  sorted() {
    return [...this.winches.values()].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  }
}
