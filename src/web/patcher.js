// The DOM patcher: applies the program's batches of edits to the page and sends the page's
// events back. Every message goes out as one JSON text through __tallisk_send, which the window
// defines before any page script runs:
//   {"t":"ready"}                                     this page has loaded: send the whole tree
//   {"t":"done","n":7}                                batch 7 is applied
//   {"t":"error","n":7,"message":"..."}               batch 7 failed
//   {"t":"event","name":"input","element":12,"value":"Ann","seq":5}
// Input and change events are numbered in the order sent ("seq"); a batch carries the number
// of the last event the program had handled when it rendered the batch ("seen"). A field the
// user changed by a later event keeps what was typed or chosen: the batch answers older typing.
// Text and attribute values are only ever set as text and attributes, never parsed as markup.
(function () {
  'use strict';

  var root = document.getElementById('main');
  // The document may serve fixed elements of its own in #main: the program's nodes go before
  // the comment "tallisk-page" (at the end without one), and only the program's nodes go away.
  var slot = null;
  for (var child = root.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 8 && child.nodeValue === 'tallisk-page') slot = child;
  }
  var nodes = { 0: root };
  var stack = [];
  // The batch's texts in the order they first came: a text the batch gave before comes again as
  // its number here (edits.hpp).
  var texts = [];
  var listening = {};
  var sentEvents = 0;
  // The value, checked and selected properties a batch sets, applied once its nodes are in place.
  var writes = [];

  // The program's op codes (edits.hpp).
  var CREATE_ELEMENT = 0, CREATE_TEXT = 1, SET_ATTRIBUTE = 2, REMOVE_ATTRIBUTE = 3, SET_TEXT = 4,
      APPEND_CHILDREN = 5, INSERT_BEFORE = 6, REPLACE_WITH = 7, REMOVE = 8, ADD_LISTENER = 9,
      REMOVE_LISTENER = 10, PUSH_ROOT = 11, RESET = 12;

  function send(message) {
    window.__tallisk_send(JSON.stringify(message));
  }

  function node(id) {
    var found = nodes[id];
    if (!found) throw new Error('no node ' + id);
    return found;
  }

  function text(field) {
    if (typeof field !== 'number') {
      texts.push(field);
      return field;
    }
    if (field >= texts.length) throw new Error('no text ' + field);
    return texts[field];
  }

  // Where the top `count` nodes of the stack begin; the caller takes them and cuts the stack.
  function popped(count) {
    if (stack.length < count) throw new Error('the stack has fewer than ' + count + ' nodes');
    return stack.length - count;
  }

  // Forgets the ids of a removed subtree.
  function forget(gone) {
    var all = [gone];
    while (all.length) {
      var n = all.pop();
      if (n.__tallisk_id !== undefined) delete nodes[n.__tallisk_id];
      for (var c = n.firstChild; c; c = c.nextSibling) all.push(c);
    }
  }

  // The element whose value the user changes when this property changes: an option's select.
  function fieldOf(el, name) {
    if (name !== 'selected') return el;
    var at = el.parentNode;
    while (at && at.nodeName !== 'SELECT') at = at.parentNode;
    return at || el;
  }

  // What the user types or chooses lives in properties: set them along with the attribute.
  function setProperty(el, name, value, present) {
    if ((name === 'value' || name === 'checked' || name === 'selected') && name in el) {
      el['__tallisk_write_' + name] = writes.length;
      writes.push([el, name, name === 'value' ? (present ? value : '') : present]);
    }
  }

  // Where the caret goes when the text changes under it: in the unchanged start it stays, past
  // it it keeps its distance from the end.
  function caretAfter(before, after, at) {
    var same = 0;
    while (same < before.length && same < after.length && before[same] === after[same]) same++;
    if (at <= same) return at;
    return Math.max(same, after.length - (before.length - at));
  }

  function writeValue(el, value) {
    var before = el.value;
    if (before === value) return;
    var caret = el === document.activeElement && typeof el.selectionStart === 'number';
    var start = caret ? el.selectionStart : 0, end = caret ? el.selectionEnd : 0;
    el.value = value;
    if (caret) el.setSelectionRange(caretAfter(before, value, start), caretAfter(before, value, end));
  }

  // The last write of each property, unless the user has changed the field since what the batch
  // answers.
  function applyWrites(seen) {
    var pending = writes;
    writes = [];
    for (var i = 0; i < pending.length; i++) {
      var el = pending[i][0], name = pending[i][1], value = pending[i][2];
      if (el['__tallisk_write_' + name] !== i) continue;
      el['__tallisk_write_' + name] = undefined;
      if ((fieldOf(el, name).__tallisk_seq || 0) > seen) continue;
      if (name === 'value') writeValue(el, value);
      else if (el[name] !== value) el[name] = value;
    }
  }

  // A select put in the place of one the user chose in (a new element for a new list of
  // options) keeps that choice when it offers it.
  function keepChoice(gone, fresh) {
    if (gone.nodeName !== 'SELECT' || fresh.nodeName !== 'SELECT' || !gone.__tallisk_seq) return;
    for (var i = 0; i < fresh.options.length; i++) {
      if (fresh.options[i].value !== gone.value) continue;
      fresh.value = gone.value;
      fresh.__tallisk_seq = gone.__tallisk_seq;
      return;
    }
  }

  function listen(name) {
    if (listening[name]) return;
    listening[name] = true;
    root.addEventListener(name, onEvent, false);
  }

  function apply(edit) {
    var el, i, from, next, name, value;
    switch (edit[0]) {
      case CREATE_ELEMENT:
        el = document.createElement(text(edit[2]));
        el.__tallisk_id = edit[1];
        nodes[edit[1]] = el;
        stack.push(el);
        break;
      case CREATE_TEXT:
        el = document.createTextNode(text(edit[2]));
        el.__tallisk_id = edit[1];
        nodes[edit[1]] = el;
        stack.push(el);
        break;
      case SET_ATTRIBUTE:
        el = node(edit[1]);
        name = text(edit[2]);
        value = text(edit[3]);
        el.setAttribute(name, value);
        setProperty(el, name, value, true);
        break;
      case REMOVE_ATTRIBUTE:
        el = node(edit[1]);
        name = text(edit[2]);
        el.removeAttribute(name);
        setProperty(el, name, '', false);
        break;
      case SET_TEXT:
        node(edit[1]).nodeValue = text(edit[2]);
        break;
      case APPEND_CHILDREN:
        el = node(edit[1]);
        from = popped(edit[2]);
        for (i = from; i < stack.length; i++) el.insertBefore(stack[i], el === root ? slot : null);
        stack.length = from;
        break;
      case INSERT_BEFORE:
        el = node(edit[1]);
        from = popped(edit[2]);
        for (i = from; i < stack.length; i++) el.parentNode.insertBefore(stack[i], el);
        stack.length = from;
        break;
      case REPLACE_WITH:
        el = node(edit[1]);
        from = popped(edit[2]);
        next = stack.length - from === 1 ? stack[from] : null;
        for (i = from; i < stack.length; i++) el.parentNode.insertBefore(stack[i], el);
        stack.length = from;
        el.parentNode.removeChild(el);
        forget(el);
        if (next) keepChoice(el, next);
        break;
      case REMOVE:
        el = node(edit[1]);
        if (el.parentNode) el.parentNode.removeChild(el);
        forget(el);
        break;
      case ADD_LISTENER:
        el = node(edit[1]);
        name = text(edit[2]);
        (el.__tallisk_on = el.__tallisk_on || {})[name] = true;
        listen(name);
        break;
      case REMOVE_LISTENER:
        el = node(edit[1]);
        name = text(edit[2]);
        if (el.__tallisk_on) delete el.__tallisk_on[name];
        break;
      case PUSH_ROOT:
        stack.push(node(edit[1]));
        break;
      case RESET:
        for (el = root.firstChild; el; el = next) {
          next = el.nextSibling;
          if (el.__tallisk_id !== undefined) root.removeChild(el);
        }
        nodes = { 0: root };
        stack = [];
        break;
      default:
        throw new Error('unknown edit ' + edit[0]);
    }
  }

  function valueOf(el) {
    if (el.type === 'checkbox' || el.type === 'radio') return el.checked ? 'true' : 'false';
    return el.value !== undefined && el.value !== null ? String(el.value) : '';
  }

  // One listener per event name at the root; the event goes to the nearest element that listens.
  function onEvent(event) {
    var at = event.target;
    var passedLink = false;
    while (at && at !== root) {
      if (at.nodeName === 'A') passedLink = true;
      if (at.__tallisk_on && at.__tallisk_on[event.type] && at.__tallisk_id !== undefined) break;
      at = at.parentNode;
    }
    if (event.type === 'submit') event.preventDefault();
    if (!at || at === root) return;
    // A link with a click handler navigates inside the program; one without is left alone.
    if (event.type === 'click' && passedLink) event.preventDefault();
    if (event.type !== 'input' && event.type !== 'change') {
      send({ t: 'event', name: event.type, element: at.__tallisk_id, value: '' });
      return;
    }
    event.target.__tallisk_seq = ++sentEvents;
    send({ t: 'event', name: event.type, element: at.__tallisk_id, value: valueOf(at), seq: sentEvents });
  }

  window.__tallisk_apply = function (batch) {
    texts = [];
    try {
      for (var i = 0; i < batch.e.length; i++) apply(batch.e[i]);
      applyWrites(batch.seen || 0);
    } catch (error) {
      stack = [];
      writes = [];
      send({ t: 'error', n: batch.n, message: String(error && error.message || error) });
      return;
    }
    send({ t: 'done', n: batch.n });
  };

  ['click', 'input', 'change', 'submit'].forEach(listen);
  send({ t: 'ready' });
})();
