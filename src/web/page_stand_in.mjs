// The page's libraries as the page scripts reach them, for the Node tests: SweetAlert2 answering
// `answers` in order, fetch answering `replies` (an Error rejects, a string is a body that is no
// JSON), FormData, notify and the run's channel, each keeping what it was given.
export function pageStandIn({ answers = [], replies = [], shown = () => {} } = {}) {
  const sent = [];
  const dialogs = [];
  const notices = [];
  const requests = [];
  const channel = { send: (text) => sent.push(JSON.parse(text)) };
  const Swal = {
    fire(options) {
      dialogs.push(options);
      const answer = answers.shift() || { isConfirmed: false, isDismissed: true };
      if (answer.isConfirmed && options.preConfirm) {
        return Promise.resolve({ isConfirmed: true, value: options.preConfirm() });
      }
      return Promise.resolve(answer);
    },
  };
  class FormData {
    constructor() { this.fields = []; }
    append(name, value) { this.fields.push([name, value]); }
  }
  const fetch = (url, init) => {
    requests.push({ url, init });
    const reply = replies.shift();
    if (reply instanceof Error) return Promise.reject(reply);
    return Promise.resolve({
      json: () => (typeof reply === 'string' ? Promise.reject(new SyntaxError(reply)) : Promise.resolve(reply)),
    });
  };
  const notify = (type, from, align, msg) => {
    notices.push([type, from, align, msg]);
    shown(type, from, align, msg);
  };
  return { channel, Swal, FormData, fetch, notify, sent, dialogs, notices, requests };
}
