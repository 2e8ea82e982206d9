// The page's start: the prefix from the address (?prefix=kestrow), the winches' state, the view
// and the connection to the broker that served the page.
import { brokerUrl, connect } from './connection.js';
import { WinchStore } from './state.js';
import { View } from './view.js';

// Topic levels without wildcards, as the displays' [mqtt] topic_prefix.
function prefixOf(search) {
  const asked = new URLSearchParams(search).get('prefix');
  if (asked === null) return 'kestrow';
  const prefix = asked.replace(/\/+$/, '');
  if (prefix === '' || prefix.length > 200 || /[#+\u0000]/.test(prefix)) {
    console.warn(`prefix "${asked}" refused: topic levels without # or +; kestrow is used`);
    return 'kestrow';
  }
  return prefix;
}

performance.mark('kestrow-main'); // the libraries are set up: for the page's own figures
const store = new WinchStore(prefixOf(location.search));
const view = new View(store, document);
store.onChange = () => view.invalidate();
view.invalidate();
connect(store, brokerUrl(location));
