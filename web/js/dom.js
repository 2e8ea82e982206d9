// Small helpers for the view: elements made once, texts written only when they change.

export function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (key === 'class') node.className = value;
    else if (key === 'field') node.dataset.field = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

export function setText(node, text) {
  if (node._text === text) return;
  node._text = text;
  node.textContent = text;
}

export function setClass(node, name, on) {
  if (node.classList.contains(name) !== on) node.classList.toggle(name, on);
}

export function setHidden(node, hidden) {
  if (node.hidden !== hidden) node.hidden = hidden;
}

// Replaces a node's children only when what they show (key) has changed.
export function setChildren(node, key, make) {
  if (node._key === key) return;
  node._key = key;
  node.replaceChildren(...make());
}
