// The live view's page: pictures stream by themselves (img elements); everything else
// comes as server-sent events from /events.
'use strict';

const el = (id) => document.getElementById(id);
const consoleBox = el('console');
const kConsoleChars = 200000;  // older text leaves the page
const kChartSamples = 120;     // 30 s of counts at four a second
const samples = [];
const reports = {};
let stopped = false;

function appendConsole(stream, text) {
  const atBottom = consoleBox.scrollTop + consoleBox.clientHeight >= consoleBox.scrollHeight - 4;
  const last = consoleBox.lastChild;
  if (last && last.dataset.stream === stream) {
    last.textContent += text;
  } else {
    const span = document.createElement('span');
    span.dataset.stream = stream;
    span.className = stream;
    span.textContent = text;
    consoleBox.appendChild(span);
  }
  let excess = consoleBox.textContent.length - kConsoleChars;
  while (excess > 0 && consoleBox.firstChild) {
    const first = consoleBox.firstChild;
    if (first.textContent.length <= excess) {
      excess -= first.textContent.length;
      consoleBox.removeChild(first);
    } else {
      first.textContent = first.textContent.slice(excess);
      excess = 0;
    }
  }
  if (atBottom) consoleBox.scrollTop = consoleBox.scrollHeight;
}

function showStatus(status) {
  el('monitor-status').textContent = status.monitor;
  el('board-state').textContent = status.board;
  if (status.board === 'stopped' && !stopped) {
    stopped = true;
    document.body.classList.add('stopped');
    el('exit-status').textContent =
        status.exit_status === null ? '' : ' (exit status ' + status.exit_status + ')';
    el('board-stopped').hidden = false;
    for (let i = 0; i <= 4; ++i) el('menu-' + i).disabled = true;
  }
}

// The numbers exactly as the program printed them.
function printed(text, label) {
  const match = new RegExp('^Mean ' + label + ' : (\\S+)', 'm').exec(text);
  return match ? match[1] : '–';
}

function showReport(report) {
  reports[report.mode] = report;
  const row = el('report-' + report.mode);
  row.querySelector('.samples').textContent = String(report.samples);
  row.querySelector('.time').textContent = printed(report.text, 'time');
  row.querySelector('.freq').textContent = printed(report.text, 'freq');
  const sw = reports.sw;
  const hw = reports.hw;
  el('speedup').textContent = sw && hw && sw.mean_freq > 0 && hw.mean_freq !== null
      ? (hw.mean_freq / sw.mean_freq).toFixed(1) + 'x' : '';
}

function drawChart() {
  const canvas = el('fps-chart');
  const ctx = canvas.getContext('2d');
  const w = canvas.width;
  const h = canvas.height;
  const left = 34;
  const bottom = h - 16;
  ctx.clearRect(0, 0, w, h);
  let top = 10;
  for (const s of samples) top = Math.max(top, s.mode1_fps, s.mode2_fps);
  top = Math.ceil(top / 10) * 10;
  ctx.font = '10px sans-serif';
  ctx.fillStyle = '#9aa0aa';
  ctx.strokeStyle = '#333842';
  ctx.lineWidth = 1;
  for (let i = 0; i <= 4; ++i) {
    const y = bottom - (bottom - 6) * i / 4;
    ctx.beginPath();
    ctx.moveTo(left, y);
    ctx.lineTo(w - 4, y);
    ctx.stroke();
    ctx.fillText(String(Math.round(top * i / 4)), 4, y + 3);
  }
  ctx.fillText('frames/s, last 30 s', left + 4, h - 4);
  const x = (i) => left + (w - 4 - left) * i / (kChartSamples - 1);
  const y = (v) => bottom - (bottom - 6) * v / top;
  for (const [key, colour] of [['mode1_fps', '#f0b35a'], ['mode2_fps', '#5ad1f0']]) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 2;
    ctx.beginPath();
    const offset = kChartSamples - samples.length;
    samples.forEach((s, i) => (i === 0 ? ctx.moveTo : ctx.lineTo).call(ctx, x(offset + i), y(s[key])));
    ctx.stroke();
  }
}

function showCounts(counts) {
  samples.push(counts);
  while (samples.length > kChartSamples) samples.shift();
  drawChart();
}

const events = new EventSource('/events');
const on = (name, handler) =>
    events.addEventListener(name, (e) => handler(JSON.parse(e.data)));
on('console', (c) => appendConsole(c.stream, c.text));
on('status', showStatus);
on('counts', showCounts);
on('report', showReport);
events.onerror = () => {
  if (stopped) {
    events.close();  // the program has ended: nothing to come back to
  } else if (events.readyState === EventSource.CLOSED) {
    el('board-state').textContent = 'connection lost';
  }
};

for (let i = 0; i <= 4; ++i) {
  el('menu-' + i).addEventListener('click', async () => {
    const error = el('menu-error');
    try {
      const reply = await fetch('/menu', {
        method: 'POST',
        headers: {'Content-Type': 'application/x-www-form-urlencoded'},
        body: 'choice=' + i,
      });
      error.hidden = reply.ok;
      if (!reply.ok) error.textContent = 'menu: ' + (await reply.text());
    } catch (e) {
      error.hidden = false;
      error.textContent = 'menu: the demonstrator does not answer';
    }
  });
}
drawChart();
