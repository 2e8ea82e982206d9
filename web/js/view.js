// The page: the overview of every winch, one card each sorted by id, or one winch's page. All
// writes to the document happen in render(), at most once per animation frame, and only when
// a message, the clock of a link rule, the route or the look has changed something.
import { Detail } from './detail.js';
import { el, setChildren, setHidden, setText } from './dom.js';
import { BROKER_DOWN, SILENCE_LIMIT_MS, nextLinkChange } from './link.js';
import { makeParts, renderParts } from './winch_parts.js';

const THEME_KEY = 'kestrow-web-look';

export class View {
  constructor(store, root) {
    this.store = store;
    this.cards = new Map(); // id -> {root, parts}
    this.detail = null;
    this.route = { winch: null };
    this.pending = false;
    this.wake = null;
    this.firstValues = false;
    this.notice = root.querySelector('#notice');
    this.overview = root.querySelector('#overview');
    this.main = root.querySelector('main');
    this.prefixLabel = root.querySelector('#prefix');
    this.themeButton = root.querySelector('#look');
    setText(this.prefixLabel, store.prefix);
    const dark = window.matchMedia?.('(prefers-color-scheme: dark)').matches;
    this.theme = localStorage.getItem(THEME_KEY) ?? (dark ? 'night' : 'day');
    this.themeButton.addEventListener('click', () => {
      this.theme = this.theme === 'night' ? 'day' : 'night';
      localStorage.setItem(THEME_KEY, this.theme);
      this.invalidate();
    });
    window.addEventListener('hashchange', () => this.invalidate());
    window.addEventListener('resize', () => this.invalidate()); // the trend takes its new width
  }

  invalidate() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.render();
    });
  }

  render() {
    const now = this.store.now();
    const html = document.documentElement;
    if (html.dataset.look !== this.theme) html.dataset.look = this.theme;
    setText(this.themeButton, this.theme === 'night' ? '白天' : '夜间');
    const match = /^#\/winch\/([A-Za-z0-9_-]{1,16})$/.exec(location.hash);
    const id = match ? match[1] : null;
    if ((this.detail?.id ?? null) !== id) {
      this.detail?.destroy();
      this.detail = id ? new Detail(id) : null;
      if (this.detail) this.main.append(this.detail.root);
    }
    setHidden(this.overview, this.detail !== null);
    this.renderNotice(now);
    if (this.detail) this.detail.render(this.store, now, this.theme);
    else this.renderOverview(now);
    if (!this.firstValues && [...this.store.winches.values()].some((w) => w.telemetry)) {
      this.firstValues = true;
      performance.mark('kestrow-first-values'); // for the page's own figures
    }
    this.scheduleWake(now);
  }

  renderNotice(now) {
    const store = this.store;
    let text = '';
    if (store.brokerSince === null && now - store.startedAt >= SILENCE_LIMIT_MS) text = BROKER_DOWN;
    else if (store.brokerSince !== null && store.winches.size === 0 &&
      now - store.brokerSince >= SILENCE_LIMIT_MS) text = `${store.prefix}/ 下没有绞车的消息`;
    setText(this.notice, text);
    setHidden(this.notice, text === '');
  }

  renderOverview(now) {
    const winches = this.store.sorted();
    for (const id of this.cards.keys()) if (!this.store.winches.has(id)) this.cards.delete(id);
    for (const winch of winches) {
      let card = this.cards.get(winch.id);
      if (!card) card = this.makeCard(winch.id);
      renderParts(card.parts, card.root, this.store, winch, now);
    }
    const order = winches.map((w) => w.id).join('\n');
    setChildren(this.overview, order, () => winches.map((w) => this.cards.get(w.id).root));
  }

  makeCard(id) {
    const parts = makeParts();
    const root = el('a', { class: 'card', 'data-winch': id, href: `#/winch/${id}` },
      el('div', { class: 'card-head' }, parts.name, parts.id),
      parts.status, parts.values, parts.wire, parts.alarms);
    const card = { root, parts };
    this.cards.set(id, card);
    return card;
  }

  // The link rules change with time alone (a silence's seconds): a frame when they do.
  scheduleWake(now) {
    let next = null;
    const winches = this.detail ? [this.store.winches.get(this.detail.id)].filter(Boolean)
      : [...this.store.winches.values()];
    for (const winch of winches) {
      const at = nextLinkChange(this.store.times(winch), now);
      if (at !== null && (next === null || at < next)) next = at;
    }
    if (this.store.brokerSince === null || winches.length === 0)
      next = Math.min(next ?? Infinity, (this.store.brokerSince ?? this.store.startedAt) +
        SILENCE_LIMIT_MS);
    clearTimeout(this.wake);
    if (next !== null && next > now) this.wake = setTimeout(() => this.invalidate(), next - now);
  }
}
