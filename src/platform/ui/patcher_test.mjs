// The DOM patcher in Node, with a small stand-in for the document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const patcherPath = fileURLToPath(new URL('../../web/patcher.js', import.meta.url));

class FakeNode {
  constructor(nodeName) {
    this.nodeName = nodeName;
    this.childNodes = [];
    this.parentNode = null;
    this.attributes = {};
    this.listeners = {};
  }
  get firstChild() { return this.childNodes[0] || null; }
  get nextSibling() {
    if (!this.parentNode) return null;
    const siblings = this.parentNode.childNodes;
    return siblings[siblings.indexOf(this) + 1] || null;
  }
  appendChild(child) { return this.insertBefore(child, null); }
  insertBefore(child, anchor) {
    if (child.parentNode) child.parentNode.removeChild(child);
    const at = anchor ? this.childNodes.indexOf(anchor) : this.childNodes.length;
    this.childNodes.splice(at, 0, child);
    child.parentNode = this;
    return child;
  }
  removeChild(child) {
    this.childNodes.splice(this.childNodes.indexOf(child), 1);
    child.parentNode = null;
    return child;
  }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  removeAttribute(name) { delete this.attributes[name]; }
  addEventListener(name, fn) { (this.listeners[name] = this.listeners[name] || []).push(fn); }
  get html() {
    if (this.nodeName === '#text') return this.nodeValue;
    if (this.nodeName === '#comment') return `<!--${this.nodeValue}-->`;
    const attrs = Object.entries(this.attributes).map(([k, v]) => ` ${k}="${v}"`).join('');
    return `<${this.nodeName.toLowerCase()}${attrs}>${this.childNodes.map((c) => c.html).join('')}</${this.nodeName.toLowerCase()}>`;
  }
}

// A text field as a browser has it: writing a different value puts the caret at the end.
class FakeField extends FakeNode {
  constructor(nodeName) {
    super(nodeName);
    this.text = '';
    this.checked = false;
    this.selectionStart = 0;
    this.selectionEnd = 0;
    this.writes = 0;
  }
  get value() { return this.text; }
  set value(v) {
    this.writes++;
    if (String(v) === this.text) return;
    this.text = String(v);
    this.selectionStart = this.selectionEnd = this.text.length;
  }
  setSelectionRange(start, end) { this.selectionStart = start; this.selectionEnd = end; }
  // What the user does: the text and the caret change, and the page hears of it.
  type(text, caret = text.length) {
    this.text = text;
    this.selectionStart = this.selectionEnd = caret;
  }
}

// An option's value is its attribute, as in the document.
class FakeOption extends FakeNode {
  constructor() {
    super('OPTION');
    this.selected = false;
  }
  get value() { return this.attributes.value; }
  set value(v) { this.attributes.value = String(v); }
}

// A select's value is its chosen option's.
class FakeSelect extends FakeNode {
  get options() { return this.childNodes.filter((c) => c.nodeName === 'OPTION'); }
  get value() {
    const chosen = this.options.find((o) => o.selected) || this.options[0];
    return chosen ? chosen.value : '';
  }
  set value(v) { for (const o of this.options) o.selected = o.value === v; }
}

// `served`: what the document already holds in #main when the patcher starts.
function load(served = []) {
  const root = new FakeNode('DIV');
  for (const node of served) root.appendChild(node);
  const sent = [];
  const document = {
    activeElement: null,
    getElementById: (id) => (id === 'main' ? root : null),
    createElement: (tag) => {
      if (tag === 'input' || tag === 'textarea') return new FakeField(tag.toUpperCase());
      if (tag === 'select') return new FakeSelect('SELECT');
      if (tag === 'option') return new FakeOption();
      return new FakeNode(tag.toUpperCase());
    },
    createTextNode: (text) => Object.assign(new FakeNode('#text'), { nodeValue: text }),
  };
  const window = { __tallisk_send: (text) => sent.push(JSON.parse(text)) };
  vm.runInNewContext(readFileSync(patcherPath, 'utf8'), { window, document });
  const fire = (type, target) => {
    const event = { type, target, prevented: false, preventDefault() { this.prevented = true; } };
    for (const fn of root.listeners[type] || []) fn(event);
    return event;
  };
  return { root, sent, apply: window.__tallisk_apply, fire, document };
}

test('says it is ready, applies a batch and confirms it', () => {
  const page = load();
  assert.deepEqual(page.sent, [{ t: 'ready' }]);
  page.apply({ n: 1, e: [[12], [0, 1, 'p'], [2, 1, 'class', 'x'], [1, 2, '<b>&'], [5, 1, 1], [5, 0, 1]] });
  assert.equal(page.root.html, '<div><p class="x"><b>&</p></div>');
  assert.deepEqual(page.sent.at(-1), { t: 'done', n: 1 });
});

test('a text the batch gave before comes again as its number, in every kind of text field', () => {
  const page = load();
  // Texts in order: 0 'ul', 1 'class', 2 'x', 3 'li', 4 'click', 5 'one', 6 'y'.
  page.apply({ n: 1, e: [[0, 1, 'ul'], [2, 1, 'class', 'x'], [0, 2, 'li'], [2, 2, 1, 2], [9, 2, 'click'],
    [1, 3, 'one'], [5, 2, 1], [0, 4, 3], [2, 4, 2, 'y'], [9, 4, 4], [1, 5, 5], [5, 4, 1], [5, 1, 2], [5, 0, 1]] });
  assert.deepEqual(page.sent.at(-1), { t: 'done', n: 1 });
  assert.equal(page.root.html, '<div><ul class="x"><li class="x">one</li><li x="y">one</li></ul></div>');
  assert.ok(page.root.childNodes[0].childNodes[1].__tallisk_on.click);
  // Numbers count from each batch's own texts.
  page.apply({ n: 2, e: [[4, 5, 'two'], [3, 4, 'x'], [2, 1, 1, 0]] });
  assert.equal(page.root.html, '<div><ul class="x" x="two"><li class="x">one</li><li>two</li></ul></div>');
  page.apply({ n: 3, e: [[4, 3, 0]] });
  assert.deepEqual(page.sent.at(-1), { t: 'error', n: 3, message: 'no text 0' });
});

test('puts its nodes before the slot among the document\'s own elements and resets only them', () => {
  const slot = Object.assign(new FakeNode('#comment'), { nodeType: 8, nodeValue: 'tallisk-page' });
  const page = load([new FakeNode('STYLE'), slot, new FakeNode('SCRIPT')]);
  const page_html = '<div><style></style><p>one</p>b<!--tallisk-page--><script></script></div>';
  page.apply({ n: 1, e: [[12], [0, 1, 'p'], [1, 2, 'one'], [5, 1, 1], [1, 3, 'b'], [5, 0, 2]] });
  assert.equal(page.root.html, page_html);
  page.apply({ n: 2, e: [[12], [0, 1, 'p'], [1, 2, 'one'], [5, 1, 1], [1, 3, 'b'], [5, 0, 2]] });
  assert.equal(page.root.html, page_html);
  assert.deepEqual(page.sent.at(-1), { t: 'done', n: 2 });
});

test('moves, replaces and removes nodes by id', () => {
  const page = load();
  page.apply({ n: 1, e: [[0, 1, 'ul'], [0, 2, 'li'], [0, 3, 'li'], [0, 4, 'li'], [5, 1, 3], [5, 0, 1]] });
  page.apply({ n: 2, e: [[11, 4], [6, 2, 1], [1, 5, 'text'], [7, 3, 1], [4, 5, 'new']] });
  assert.equal(page.root.html, '<div><ul><li></li><li></li>new</ul></div>');
  assert.equal(page.root.childNodes[0].childNodes[0].__tallisk_id, 4);
  page.apply({ n: 3, e: [[8, 4]] });
  page.apply({ n: 4, e: [[4, 4, 'gone']] });
  assert.equal(page.sent.at(-1).t, 'error');
  assert.equal(page.sent.at(-1).n, 4);
});

test('sets the value property with the attribute, so typed text stays otherwise', () => {
  const page = load();
  page.apply({ n: 1, e: [[0, 1, 'input'], [2, 1, 'value', 'start'], [9, 1, 'input'], [5, 0, 1]] });
  const input = page.root.childNodes[0];
  assert.equal(input.value, 'start');
  input.value = 'Ann';
  page.fire('input', input);
  assert.deepEqual(page.sent.at(-1), { t: 'event', name: 'input', element: 1, value: 'Ann', seq: 1 });
  page.apply({ n: 2, e: [[2, 1, 'class', 'form-control']] });
  assert.equal(input.value, 'Ann');
  page.apply({ n: 3, e: [[2, 1, 'value', 'server']], seen: 1 });
  assert.equal(input.value, 'server');
});

test('clicks bubble to the nearest listener; links with a handler do not navigate', () => {
  const page = load();
  page.apply({
    n: 1,
    e: [[0, 1, 'a'], [2, 1, 'href', '/tab_eula'], [9, 1, 'click'], [0, 2, 'span'], [5, 1, 1],
        [0, 3, 'a'], [2, 3, 'href', 'https://example.org'], [2, 3, 'target', '_blank'], [5, 0, 2]],
  });
  const inner = page.root.childNodes[0].childNodes[0];
  const clicked = page.fire('click', inner);
  assert.ok(clicked.prevented);
  assert.deepEqual(page.sent.at(-1), { t: 'event', name: 'click', element: 1, value: '' });
  const count = page.sent.length;
  const outside = page.fire('click', page.root.childNodes[1]);
  assert.ok(!outside.prevented);
  assert.equal(page.sent.length, count);
  assert.ok(page.fire('submit', page.root.childNodes[1]).prevented);
});

// Each kind of field: its creation, how the user changes it, and a render of a value into it.
const textField = (tag) => ({
  kind: tag,
  make: [[0, 1, tag], [2, 1, 'value', ''], [9, 1, 'input'], [5, 0, 1]],
  event: 'input',
  // The user has moved the caret back before the last key.
  edit: (el, text) => el.type(text, 1),
  render: (text) => [[2, 1, 'value', text]],
  values: ['/t', '/tm', '/srv/projects'],
});
const optionIds = { a: 2, b: 3, c: 4 };
const fields = [
  textField('input'),
  textField('textarea'),
  {
    kind: 'select',
    make: [[0, 1, 'select'], [9, 1, 'change'], ...Object.entries(optionIds).flatMap(([v, id]) => [[0, id, 'option'], [2, id, 'value', v]]),
      [5, 1, 3], [5, 0, 1]],
    event: 'change',
    edit: (el, v) => { el.value = v; },
    render: (v) => Object.entries(optionIds).map(([o, id]) => (o === v ? [2, id, 'selected', ''] : [3, id, 'selected'])),
    values: ['b', 'c', 'a'],
  },
];

for (const c of fields) {
  test(`a batch answering an older ${c.kind} change leaves the newer one; the program's own value arrives`, () => {
    const page = load();
    page.apply({ n: 1, e: c.make, seen: 0 });
    const el = page.root.childNodes[0];
    const [first, latest, program] = c.values;
    c.edit(el, first);
    page.fire(c.event, el);
    c.edit(el, latest);
    page.fire(c.event, el);
    assert.deepEqual(page.sent.slice(-2).map((m) => [m.value, m.seq]), [[first, 1], [latest, 2]]);
    const caret = el.selectionStart;

    // Rendered from the first event while the user went on.
    page.apply({ n: 2, e: c.render(first), seen: 1 });
    assert.equal(el.value, latest);
    assert.equal(el.selectionStart, caret);
    page.apply({ n: 3, e: c.render(latest), seen: 2 });
    assert.equal(el.value, latest);
    assert.equal(el.selectionStart, caret);

    // The user has stopped: what the program sets is shown.
    page.apply({ n: 4, e: c.render(program), seen: 2 });
    assert.equal(el.value, program);
    assert.ok(page.sent.every((m) => m.t !== 'error'), JSON.stringify(page.sent));
  });
}

test('a focused field the program changes keeps its caret in the unchanged start, else its distance from the end', () => {
  const cases = [
    { before: 'hello world', caret: 5, after: 'hello there world', expected: 5 },
    { before: '/tmp/abc', caret: 8, after: '/tmp/abcdef', expected: 8 },
    { before: '/tmp/abc', caret: 8, after: '/srv', expected: 4 },
    { before: 'abcdef', caret: 3, after: 'aXbcdef', expected: 4 },
    { before: 'abcdef', caret: 5, after: 'xyz', expected: 2 },
  ];
  for (const c of cases) {
    const page = load();
    page.apply({ n: 1, e: [[0, 1, 'input'], [2, 1, 'value', c.before], [5, 0, 1]] });
    const input = page.root.childNodes[0];
    page.document.activeElement = input;
    input.setSelectionRange(c.caret, c.caret);
    page.apply({ n: 2, e: [[2, 1, 'value', c.after]] });
    assert.equal(input.value, c.after);
    assert.deepEqual([input.selectionStart, input.selectionEnd], [c.expected, c.expected], JSON.stringify(c));
  }
});

test('a select takes its rendered value once the batch has made its options', () => {
  const page = load();
  page.apply({ n: 1, e: [[0, 1, 'select'], [2, 1, 'value', 'b'], [0, 2, 'option'], [2, 2, 'value', 'a'],
    [0, 3, 'option'], [2, 3, 'value', 'b'], [5, 1, 2], [5, 0, 1]] });
  assert.equal(page.root.childNodes[0].value, 'b');
});

test('a select put in the place of one the user chose in keeps that choice while it offers it', () => {
  const cases = [
    { name: 'the new list offers it', chosen: 'b', fresh: ['c', 'b'], shown: 'b' },
    { name: 'the new list lacks it', chosen: 'b', fresh: ['c', 'd'], shown: 'c' },
    { name: 'the user chose nothing', chosen: null, fresh: ['c', 'a'], shown: 'c' },
  ];
  const select = (id, values) => [[0, id, 'select'], [9, id, 'change'],
    ...values.flatMap((v, i) => [[0, id + 1 + i, 'option'], [2, id + 1 + i, 'value', v]]), [5, id, values.length]];
  for (const c of cases) {
    const page = load();
    page.apply({ n: 1, e: [...select(1, ['a', 'b']), [5, 0, 1]] });
    if (c.chosen) {
      page.root.childNodes[0].value = c.chosen;
      page.fire('change', page.root.childNodes[0]);
    }
    page.apply({ n: 2, e: [...select(10, c.fresh), [7, 1, 1]], seen: 1 });
    assert.equal(page.root.childNodes[0].__tallisk_id, 10, c.name);
    assert.equal(page.root.childNodes[0].value, c.shown, c.name);
  }
});
