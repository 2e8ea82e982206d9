// The follower's rules for a winch it cannot show live, judged in this order: the broker, the
// winch's display, its gateway, then the telemetry's silence counted here from the last one.

export const SILENCE_LIMIT_MS = 2000;

export const BROKER_DOWN = '消息服务器未连接';
export const DISPLAY_OFFLINE = '主显示离线';
export const GATEWAY_DOWN = '网关未连接';
export const silenceText = (seconds) => `数据中断 ${seconds} 秒`;

const WAITING = { kind: 'waiting', banner: '' };
const LIVE = { kind: 'live', banner: '' };
const down = (banner) => ({ kind: 'down', banner });

// times: startedAt, brokerSince (null while not connected), and of the winch: stateKnown (on
// this connection), online, link ("live", "waiting", "silent", "disconnected"),
// lastTelemetryAt (null before the first). All in ms of one monotonic clock.
export function evaluateLink(times, now) {
  if (times.brokerSince === null) {
    // A first connection is given the silence limit before it counts as lost.
    return now - times.startedAt < SILENCE_LIMIT_MS ? WAITING : down(BROKER_DOWN);
  }
  const connectedFor = now - times.brokerSince;
  if (!times.stateKnown) return connectedFor < SILENCE_LIMIT_MS ? WAITING : down(DISPLAY_OFFLINE);
  if (!times.online) return down(DISPLAY_OFFLINE);
  if (times.link === 'disconnected') return down(GATEWAY_DOWN);
  const last = times.lastTelemetryAt;
  const thisConnection = last !== null && last >= times.brokerSince;
  if (thisConnection && now - last < SILENCE_LIMIT_MS) return LIVE;
  if (times.link === 'waiting') return WAITING;
  // The winch's telemetry follows its retained state within a frame.
  if (!thisConnection && connectedFor < SILENCE_LIMIT_MS) return WAITING;
  const since = last ?? times.brokerSince;
  const seconds = Math.floor((now - since) / 1000);
  return { kind: 'silent', banner: silenceText(seconds), seconds };
}

// When the view computed at now changes next without a new message; null when only a message
// can change it.
export function nextLinkChange(times, now) {
  const view = evaluateLink(times, now);
  let next = null;
  const consider = (at) => {
    if (at > now && (next === null || at < next)) next = at;
  };
  if (times.brokerSince === null) {
    consider(times.startedAt + SILENCE_LIMIT_MS);
    return next;
  }
  consider(times.brokerSince + SILENCE_LIMIT_MS);
  if (view.kind === 'live') consider(times.lastTelemetryAt + SILENCE_LIMIT_MS);
  if (view.kind === 'silent') {
    const since = times.lastTelemetryAt ?? times.brokerSince;
    consider(since + (view.seconds + 1) * 1000);
  }
  return next;
}
