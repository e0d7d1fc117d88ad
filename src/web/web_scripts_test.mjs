// The page scripts' behaviour, run in Node with stand-ins for the page, its libraries and the
// run's channel. Each script is evaluated as the page does: inside a function of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { pageStandIn } from './page_stand_in.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const bridgeText = readFileSync(here('bridge_script.js'), 'utf8');
const pageText = readFileSync(here('page_script.js'), 'utf8');
const notifyLibraryText = readFileSync(
  here('../../node_modules/bootstrap-growl/bootstrap-notify.min.js'),
  'utf8'
);

const bridgeFunctions = [
  'call_native', 'askOTP', 'askLogout', 'askProjectNew', 'askProjectBack', 'askProjectQuit',
  'askOpenProject',
  'askDeleteLocal', 'askProjectSave', 'askSave', 'askManual', 'bridgeFileName',
];

const settle = () => new Promise((resolve) => setImmediate(resolve));

// One run of the bridge script: `answers` are the dialog results in order, `replies` what
// fetch resolves to (or an Error to reject with); `shown` also gets every notice.
function bridgeRun({ answers = [], replies = [], inputs = {}, withChannel = true, shown = () => {} } = {}) {
  const { channel, Swal, FormData, fetch, notify, sent, dialogs, notices, requests } =
    pageStandIn({ answers, replies, shown });
  const logged = { log: [], error: [] };
  const document = { getElementById: (id) => (id in inputs ? { value: inputs[id] } : null) };
  const console = {
    log: (line) => logged.log.push(line),
    error: (line) => logged.error.push(line),
  };
  const params = ['Swal', 'document', 'console', 'FormData', 'fetch', 'notify'];
  const args = [Swal, document, console, FormData, fetch, notify];
  if (withChannel) {
    params.unshift('channel');
    args.unshift(channel);
  }
  const body = bridgeText.replace('__BASE_API__', 'https://svc.example/api') +
    '\nreturn {' + bridgeFunctions.join(', ') + '};';
  const functions = new Function(...params, body)(...args);
  return { functions, sent, dialogs, notices, requests, logged };
}

const yes = { isConfirmed: true };
const no = { isConfirmed: false, isDismissed: true };

test('confirmations send their methods, cancels their _cancel methods or nothing', async () => {
  const cases = [
    ['askLogout', [], yes, [['do_logout', {}]]],
    ['askLogout', [], no, []],
    ['askProjectNew', [], yes, [['do_save_project', {}], ['do_save_project_ok', {}]]],
    ['askProjectNew', [], no, [['do_save_project_cancel', {}]]],
    ['askProjectBack', [], yes, [['do_back_project', {}]]],
    ['askProjectBack', [], no, [['do_back_project_cancel', {}]]],
    ['askProjectQuit', [], yes, [['do_quit_project', {}]]],
    ['askProjectQuit', [], no, [['do_quit_project_cancel', {}]]],
    ['askDeleteLocal', ['SUB_1'], yes, [['do_delete_local', { sid: 'SUB_1' }]]],
    ['askDeleteLocal', ['SUB_1'], no, []],
    ['askProjectSave', [], yes, [['do_project_save', {}]]],
    ['askProjectSave', [], no, [['do_project_save_cancel', {}]]],
    ['askManual', ['SUB_2'], yes, [['do_manual', { sid: 'SUB_2' }]]],
    ['askManual', ['SUB_2'], no, [['do_manual_cancel', {}]]],
    ['askSave', ['SUB_3'], no, [['do_save_name_cancel', {}]]],
  ];
  for (const [name, args, answer, expected] of cases) {
    const run = bridgeRun({ answers: [answer], inputs: { name_SUB_3: 'Ann' } });
    run.functions[name](...args);
    await settle();
    assert.deepEqual(
      run.sent,
      expected.map(([method_name, payload]) => ({ method_name, payload })),
      `${name} ${answer.isConfirmed ? 'confirmed' : 'cancelled'}`
    );
  }
});

test('messages are the JSON text of {method_name, payload} in that order', async () => {
  const texts = [];
  const run = bridgeRun({ answers: [yes], inputs: { name_SUB_1: 'Ann' } });
  const sent = new Function('channel', bridgeText + '\nreturn call_native;')({ send: (t) => texts.push(t) });
  sent('do_save_name', { sid: 'SUB_1', name: 'Ann' });
  assert.deepEqual(texts, ['{"method_name":"do_save_name","payload":{"sid":"SUB_1","name":"Ann"}}']);
  run.functions.askSave('SUB_1');
  await settle();
  assert.deepEqual(run.sent, [{ method_name: 'do_save_name', payload: { sid: 'SUB_1', name: 'Ann' } }]);
});

test('the dialogs carry the titles, bodies, buttons and classes', () => {
  const run = bridgeRun();
  run.functions.askLogout();
  run.functions.askDeleteLocal('SUB_1');
  const [logout, remove] = run.dialogs;
  assert.equal(logout.title, '<i style="font-size: 20px" class="fa-solid fa-key"></i> Are you sure?');
  assert.equal(
    logout.html,
    '<div class="mb-3 text-start">Want to logout from the application? This will remove your saved API key.</div>'
  );
  assert.equal(logout.showCancelButton, true);
  assert.equal(logout.confirmButtonText, 'Yes');
  assert.equal(logout.cancelButtonText, 'Cancel');
  assert.deepEqual(logout.customClass, { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' });
  assert.equal(logout.heightAuto, false);
  assert.equal(remove.title, '<i style="font-size: 20px" class="fa-solid fa-trash-can"></i> Are you sure?');
  assert.equal(
    remove.html,
    '<div class="mb-3 text-start">This will delete the item from server-associated submission ' +
      'and will be deleted from your local list too.</div>'
  );
});

test('askSave sends the name the input held when the dialog opened', async () => {
  const inputs = { name_SUB_1: 'Ann' };
  const run = bridgeRun({ answers: [yes], inputs });
  run.functions.askSave('SUB_1');
  inputs.name_SUB_1 = 'Edited later';
  await settle();
  assert.deepEqual(run.sent, [{ method_name: 'do_save_name', payload: { sid: 'SUB_1', name: 'Ann' } }]);
});

test('askSave on a row without a name input opens no dialog and sends nothing', async () => {
  const run = bridgeRun({ answers: [yes], inputs: { name_SUB_2: 'Ann' } });
  run.functions.askSave('SUB_1');
  await settle();
  assert.deepEqual(run.dialogs, []);
  assert.deepEqual(run.sent, []);
});

test('askOpenProject strips one quote mark at each end and shows the name as text', async () => {
  const cases = [
    ['"C:\\Users\\t\\Year 9.bvp"', 'C:\\Users\\t\\Year 9.bvp', 'Year 9'],
    ['/home/t/Year 9.bvp', '/home/t/Year 9.bvp', 'Year 9'],
    ["'/home/t/a.bvp'", '/home/t/a.bvp', 'a'],
    ['"/home/t/<img src=x onerror=a()>.bvp"', '/home/t/<img src=x onerror=a()>.bvp',
      '&lt;img src=x onerror=a()&gt;'],
  ];
  for (const [pfile, path, shown] of cases) {
    const run = bridgeRun({ answers: [yes] });
    run.functions.askOpenProject(pfile);
    await settle();
    assert.deepEqual(run.sent, [{ method_name: 'do_open_project', payload: { path } }], pfile);
    assert.equal(
      run.dialogs[0].html,
      '<div class="mb-3 text-start">Opening this <b>' + shown +
        '</b> will override your current project. Any unsaved progress will be lost.</div>',
      pfile
    );
  }
  const cancelled = bridgeRun({ answers: [no] });
  cancelled.functions.askOpenProject('"/a.bvp"');
  await settle();
  assert.deepEqual(cancelled.sent, [{ method_name: 'do_open_project_cancel', payload: {} }]);
});

test('the file name rule', () => {
  const { bridgeFileName } = bridgeRun().functions;
  const cases = [
    ['/home/t/Year 9.bvp', 'Year 9'],
    ['C:\\p\\my.project.bvp', 'my.project'],
    ['/home/t.d/file.bvp', 'file'],
    ['/a/b.bvp?x=1', 'b'],
    ['/home/t/noext', ''],
    ['/home/t/a.b.', 'a.b'],
    ['', ''],
    ['/home/t/<b>x</b>.bvp', 'b>'],
  ];
  for (const [path, name] of cases) assert.equal(bridgeFileName(path), name, path);
});

test('askOTP: saves the address, verifies, then logs in', async () => {
  const run = bridgeRun({
    answers: [yes],
    inputs: { otpInput: '123456' },
    replies: [{ code: 0, message: 'THE-KEY' }],
  });
  run.functions.askOTP('t@school.example');
  await settle();
  await settle();
  assert.equal(run.dialogs.length, 1);
  assert.equal(run.dialogs[0].title, '<i style="font-size: 20px" class="fa-solid fa-key"></i> Enter OTP');
  assert.equal(
    run.dialogs[0].html,
    '<div class="mb-3 text-start">Please enter the One-Time Password (OTP) sent to your email address.' +
      '<input type="text" id="otpInput" class="form-control" placeholder="One-Time Password"></div>'
  );
  assert.equal(run.dialogs[0].confirmButtonText, 'Verify OTP');
  assert.equal(run.requests.length, 1);
  assert.equal(run.requests[0].url, 'https://svc.example/api/verify-otp');
  assert.equal(run.requests[0].init.method, 'POST');
  assert.deepEqual(run.requests[0].init.headers, { Accept: 'application/json' });
  assert.deepEqual(run.requests[0].init.body.fields, [['email', 't@school.example'], ['otp', '123456']]);
  assert.deepEqual(run.notices, [['success', 'top', 'right', 'OTP verified successfully. Logging you in...']]);
  assert.deepEqual(run.sent, [
    { method_name: 'save_email', payload: { email: 't@school.example' } },
    { method_name: 'save_api_key', payload: { api_key: 'THE-KEY' } },
    { method_name: 'navigate_main', payload: {} },
  ]);
  // The page console never shows the key.
  assert.ok(run.logged.log.every((line) => !line.includes('THE-KEY')));
});

test('askOTP: a wrong password shows the message and asks again', async () => {
  const run = bridgeRun({
    answers: [yes, no],
    inputs: { otpInput: '000000' },
    replies: [{ code: -1, message: 'Invalid OTP' }],
  });
  run.functions.askOTP('t@school.example');
  for (let i = 0; i < 4; i += 1) await settle();
  assert.equal(run.dialogs.length, 2);
  assert.deepEqual(run.notices, [['danger', 'top', 'right', 'Invalid OTP']]);
  assert.deepEqual(run.sent, [
    { method_name: 'save_email', payload: { email: 't@school.example' } },
    { method_name: 'save_email', payload: { email: 't@school.example' } },
  ]);
});

// A reply whose markup would log the user out if the notice ran it.
const HOSTILE_MESSAGE = `<img src=x onerror="call_native('do_logout',{})">`;
const HOSTILE_SHOWN = '&lt;img src=x onerror=&quot;call_native(&#39;do_logout&#39;,{})&quot;&gt;';

test('askOTP: markup in the service message is shown as text', async () => {
  const run = bridgeRun({
    answers: [yes, no],
    inputs: { otpInput: '000000' },
    replies: [{ code: -1, message: HOSTILE_MESSAGE }],
  });
  run.functions.askOTP('t@school.example');
  for (let i = 0; i < 4; i += 1) await settle();
  assert.deepEqual(run.notices, [['danger', 'top', 'right', HOSTILE_SHOWN]]);
  assert.ok(run.sent.every((message) => message.method_name === 'save_email'), JSON.stringify(run.sent));
});

test('askOTP: cancel, a failed request or a reply that is not JSON end the flow quietly', async () => {
  for (const setup of [
    { answers: [no] },
    { answers: [yes], replies: [new Error('offline')] },
    { answers: [yes], replies: ['<html>'] },
  ]) {
    const run = bridgeRun({ ...setup, inputs: { otpInput: '1' } });
    run.functions.askOTP('t@school.example');
    for (let i = 0; i < 4; i += 1) await settle();
    assert.equal(run.dialogs.length, 1);
    assert.deepEqual(run.notices, []);
    assert.deepEqual(run.sent, [{ method_name: 'save_email', payload: { email: 't@school.example' } }]);
  }
});

test('without a channel call_native logs an error and sends nothing', () => {
  const run = bridgeRun({ withChannel: false });
  run.functions.call_native('do_logout', {});
  assert.equal(run.logged.error.length, 1);
  assert.equal(run.sent.length, 0);
});

// The page script, with a page whose interval the test drives by hand.
function pageRun() {
  const appended = [];
  const byId = {};
  const logged = [];
  let tick = null;
  let cleared = false;
  const makeElement = () => {
    const element = {
      style: {},
      children: [],
      appendChild(child) {
        element.children.push(child);
        if (child.id) byId[child.id] = child;
      },
    };
    return element;
  };
  const bodyClasses = new Set();
  const shown = new Set();  // selectors that find something
  const document = {
    getElementById: (id) => byId[id] || null,
    createElement: makeElement,
    querySelector: (selector) => (shown.has(selector) ? {} : null),
    body: {
      appendChild(child) {
        appended.push(child);
        if (child.id) byId[child.id] = child;
      },
      classList: {
        contains: (name) => bodyClasses.has(name),
        add: (name) => bodyClasses.add(name),
      },
    },
  };
  const observers = [];
  const window = {
    MutationObserver: class {
      constructor(callback) {
        this.callback = callback;
        observers.push(this);
      }
      observe(target, options) {
        this.target = target;
        this.options = options;
      }
    },
  };
  const setInterval = (fn, ms) => {
    assert.equal(ms, 100);
    tick = fn;
    return 1;
  };
  const clearInterval = () => { cleared = true; };
  const console = { log: (line) => logged.push(line) };
  const showNetworkError = new Function(
    'window', 'document', 'console', 'setInterval', 'clearInterval',
    pageText + '\nreturn showNetworkError;'
  )(window, document, console, setInterval, clearInterval);
  const check = (times) => {
    for (let i = 0; i < times && !cleared; i += 1) tick();
  };
  return {
    window, document, appended, logged, check, isCleared: () => cleared, showNetworkError,
    observers, bodyClasses, shown,
  };
}

const NETWORK_ERROR =
  'Notification system failed to load. Please make sure you are connected to internet and has ' +
  'stable network. Please restart the application after fixing your network.';

test('the notice functions appear once the plug-in is there', () => {
  const page = pageRun();
  page.check(3);
  assert.equal(page.window.notify, undefined);
  const calls = [];
  let closed = 0;
  page.window.jQuery = {
    notify: (content, options) => calls.push([content, options]),
    notifyClose: () => { closed += 1; },
  };
  page.check(1);
  assert.ok(page.isCleared());
  assert.deepEqual(page.logged, ['Global JS functions loaded.']);

  page.window.notify('success', 'top', 'right', 'Saved <b>x</b>');
  page.window.notify_perm('danger', 'top', 'right', 'Stays');
  page.window.notify_close();
  assert.equal(closed, 1);
  assert.deepEqual(calls.map(([content]) => content), [{ message: 'Saved <b>x</b>' }, { message: 'Stays' }]);
  assert.deepEqual(
    calls.map(([, o]) => [o.type, o.placement, o.timer]),
    [['success', { from: 'top', align: 'right' }, 500], ['danger', { from: 'top', align: 'right' }, 0]]
  );
  assert.equal(
    calls[0][1].template,
    '<div data-notify="container" class="alert alert-{0}" role="alert" style="max-width: 600px; height: auto;">' +
      '<button type="button" class="btn-close" data-notify="dismiss" aria-hidden="true" ' +
      'style="position: absolute; right: 5px;"></button>' +
      '<span data-notify="icon"></span> <span data-notify="title">{1}</span> ' +
      '<span data-notify="message" style="margin-left: 0px; word-wrap: break-word;">{2}</span></div>'
  );
});

test('the plug-in fills its template with the message exactly as given', () => {
  const page = pageRun();
  const calls = [];
  const fakeJquery = { notify: null, extend: Object.assign, notifyClose: () => {} };
  // Loading the real plug-in defines its String.format, which fills the template.
  new Function('jQuery', 'define', 'exports', notifyLibraryText)(fakeJquery, undefined, undefined);
  assert.equal(typeof String.format, 'function');
  fakeJquery.notify = (content, options) => calls.push([content, options]);
  page.window.$ = fakeJquery;
  page.check(1);
  const message = 'Costs $5, "$&" and $1 \'q\' {0}';
  page.window.notify('info', 'top', 'right', message);
  const [content, options] = calls[0];
  const filled = String.format(options.template, options.type, '', content.message);
  assert.ok(filled.includes('class="alert alert-info"'));
  assert.ok(filled.includes('break-word;">' + message + '</span>'), filled);
});

// The page's inverse of the HTML escaping: what a reader of the notice sees.
const shownText = (html) => html
  .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'")
  .replace(/&amp;/g, '&');

test('a service message reaches the notice template as text, its markup no element', async () => {
  const page = pageRun();
  const calls = [];
  const fakeJquery = { notify: null, extend: Object.assign, notifyClose: () => {} };
  new Function('jQuery', 'define', 'exports', notifyLibraryText)(fakeJquery, undefined, undefined);
  fakeJquery.notify = (content, options) => calls.push([content, options]);
  page.window.$ = fakeJquery;
  page.check(1);
  const run = bridgeRun({
    answers: [yes, no],
    inputs: { otpInput: '000000' },
    replies: [{ code: -1, message: HOSTILE_MESSAGE + ' costs $& & more' }],
    shown: page.window.notify,
  });
  run.functions.askOTP('t@school.example');
  for (let i = 0; i < 4; i += 1) await settle();
  assert.equal(calls.length, 1);
  const [content, options] = calls[0];
  const filled = String.format(options.template, options.type, '', content.message);
  const message = /break-word;">(.*)<\/span><\/div>$/.exec(filled)[1];
  assert.ok(!message.includes('<'), message);
  assert.equal(shownText(message), HOSTILE_MESSAGE + ' costs $& & more');
});

test('after 50 checks without the plug-in the network error is shown, once', () => {
  const page = pageRun();
  page.check(49);
  assert.ok(!page.isCleared());
  assert.equal(page.appended.length, 0);
  page.check(1);
  assert.ok(page.isCleared());
  assert.equal(page.appended.length, 1);
  const overlay = page.appended[0];
  assert.equal(overlay.id, 'network-error-overlay');
  assert.equal(overlay.children[0].children[0].textContent, NETWORK_ERROR);
  page.showNetworkError('again');
  assert.equal(page.appended.length, 1);
  assert.equal(page.window.notify, undefined);
});

test("the dialog library's body classes come back while a dialog is in the page", () => {
  const page = pageRun();
  assert.equal(page.observers.length, 1);
  const [observer] = page.observers;
  assert.equal(observer.target, page.document.body);
  assert.deepEqual(observer.options.attributeFilter, ['class']);
  assert.equal(observer.options.attributeOldValue, true);
  // A page's background statement replaced the classes while a dialog was open.
  page.shown.add('.swal2-container');
  page.bodyClasses.add('bg-blue');
  observer.callback([{ oldValue: 'bg-black swal2-shown swal2-height-auto swal2-toast-shown' }]);
  assert.deepEqual([...page.bodyClasses].sort(), ['bg-blue', 'swal2-height-auto', 'swal2-shown']);
  // Without a dialog, nothing comes back: closing one takes the classes off for good.
  const closed = pageRun();
  closed.observers[0].callback([{ oldValue: 'bg-blue swal2-shown' }]);
  assert.deepEqual([...closed.bodyClasses], []);
});

test("Quit's question is Back's, with quit in place of going back to the main menu", () => {
  const run = bridgeRun();
  run.functions.askProjectBack();
  run.functions.askProjectQuit();
  const [back, quit] = run.dialogs;
  assert.equal(
    quit.html,
    back.html.replace('Want to go back to Main Menu?', 'Want to quit?')
  );
  assert.equal(quit.html, '<div class="mb-3 text-start">Want to quit? You will lose any unsaved progress.</div>');
  assert.deepEqual({ ...quit, html: '' }, { ...back, html: '' });
});
