// The "OTP Login" prompt in Node, run as the program runs it: the bridge script with the prompt
// behind it, inside a function of its own, with stand-ins for the page and its libraries.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { pageStandIn } from './page_stand_in.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));
const bridgeText = readFileSync(here('bridge_script.js'), 'utf8');
const promptText = readFileSync(here('otp_login.js'), 'utf8');

const settle = async () => {
  for (let i = 0; i < 6; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

// `answers`: the dialogs' results in order; `typed`: what the e-mail input holds on confirm;
// `replies`: what each fetch resolves to (an Error rejects, a string is a body that is no JSON).
function promptRun({ answers = [], typed = 't@school.example', replies = [], saved = 't@school.example' } = {}) {
  const { channel, Swal, FormData, fetch, notify, sent, dialogs, notices, requests } =
    pageStandIn({ answers, replies });
  const errors = [];
  const document = {
    getElementById: (id) => ({ emailInput: { value: typed }, otpInput: { value: '123456' } })[id] || null,
  };
  const console = { log: () => {}, error: (line) => errors.push(line) };
  const script = bridgeText.replace('__BASE_API__', 'https://svc.example/api') + '\n' +
    promptText.replaceAll('__BASE_URL__', 'https://svc.example/api').replace('__USER_EMAIL__', saved);
  new Function('channel', 'Swal', 'document', 'console', 'FormData', 'fetch', 'notify', script)(
    channel, Swal, document, console, FormData, fetch, notify);
  return { sent, dialogs, notices, requests, errors };
}

const yes = { isConfirmed: true };

test('the prompt shows at once with its title, input and buttons', () => {
  const run = promptRun();
  assert.equal(run.dialogs.length, 1);
  const [dialog] = run.dialogs;
  assert.equal(dialog.title, '<i style="font-size: 20px" class="fa-solid fa-envelope"></i> OTP Login');
  assert.equal(
    dialog.html,
    '<div class="mb-3 text-start">Please provide your email address below to login into Brisvel system</div>' +
      '<input type="email" id="emailInput" class="form-control" placeholder="Email Address" value="t@school.example">'
  );
  assert.equal(dialog.showCancelButton, true);
  assert.equal(dialog.confirmButtonText, 'Send OTP');
  assert.equal(dialog.cancelButtonText, 'Cancel');
  assert.deepEqual(dialog.customClass, { confirmButton: 'btn btn-success', cancelButton: 'btn btn-danger' });
  assert.equal(dialog.heightAuto, false);
});

test('confirm posts the typed address to get-otp, then asks for the password', async () => {
  const run = promptRun({ answers: [yes], typed: 'new@school.example', replies: [{ code: 0, message: 'Sent' }] });
  await settle();
  assert.equal(run.requests.length, 1);
  assert.equal(run.requests[0].url, 'https://svc.example/api/get-otp');
  assert.equal(run.requests[0].init.method, 'POST');
  assert.deepEqual(run.requests[0].init.headers, { Accept: 'application/json' });
  assert.deepEqual(run.requests[0].init.body.fields, [['email', 'new@school.example']]);
  assert.deepEqual(run.notices, [['success', 'top', 'right', 'Sent']]);
  assert.deepEqual(run.sent, [{ method_name: 'save_email', payload: { email: 'new@school.example' } }]);
  assert.equal(run.dialogs.length, 2);
  assert.match(run.dialogs[1].title, /Enter OTP$/);
});

test('code -2 shows the message as danger and still asks for the password; other codes only show it', async () => {
  for (const [code, asks] of [[-2, true], [-1, false], [5, false]]) {
    const run = promptRun({ answers: [yes], replies: [{ code, message: 'Wait a minute' }] });
    await settle();
    assert.deepEqual(run.notices, [['danger', 'top', 'right', 'Wait a minute']], `code ${code}`);
    assert.equal(run.dialogs.length, asks ? 2 : 1, `code ${code}`);
    assert.deepEqual(run.sent, asks ? [{ method_name: 'save_email', payload: { email: 't@school.example' } }] : []);
  }
});

test('markup in the service message is shown as text, whatever the code', async () => {
  const hostile = `<img src=x onerror="call_native('do_logout',{})">`;
  const shown = '&lt;img src=x onerror=&quot;call_native(&#39;do_logout&#39;,{})&quot;&gt;';
  for (const [code, kind] of [[0, 'success'], [-2, 'danger'], [-1, 'danger']]) {
    const run = promptRun({ answers: [yes], replies: [{ code, message: hostile }] });
    await settle();
    assert.deepEqual(run.notices, [[kind, 'top', 'right', shown]], `code ${code}`);
    assert.ok(run.sent.every((message) => message.method_name === 'save_email'), `code ${code}`);
  }
});

test('cancel shows nothing and sends nothing', async () => {
  const run = promptRun();
  await settle();
  assert.equal(run.dialogs.length, 1);
  assert.deepEqual(run.requests, []);
  assert.deepEqual(run.notices, []);
  assert.deepEqual(run.sent, []);
});

test('a request that gets no reply from the service says so and asks for no password', async () => {
  const unreachable =
    'The service could not be reached to send a one-time password. Check your connection and press Send OTP again.';
  const failures = [
    ['no connection', new Error('offline')],
    ['a status error page', 'Internal Server Error'],
    ['a proxy page', '<html><body>502 Bad Gateway</body></html>'],
  ];
  for (const [what, reply] of failures) {
    const run = promptRun({ answers: [yes], replies: [reply] });
    await settle();
    assert.deepEqual(run.notices, [['danger', 'top', 'right', unreachable]], what);
    assert.equal(run.dialogs.length, 1, what);
    assert.deepEqual(run.sent, [], what);
    assert.equal(run.errors.length, 1, what);
    assert.match(run.errors[0], /^get-otp failed: /, what);
  }
});
