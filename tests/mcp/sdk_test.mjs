// The protocol's official TypeScript SDK drives `tarvo mcp` against the
// bundled local shop, as an agent application would: list the tools and
// compile their schemas, then call reads and writes, signed out and in.
// The steps share one session and run in order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import Ajv from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { DEMO, TARVO, envFor, homeFor, startShop } from './shop.mjs';
// The shop's BCA account, as its payment instructions give it.
const SHOP_ACCOUNT = { target_name: 'PT Lumendra Teknik Indonesia', target_bank: 'BCA', target_account: '5270318888' };

let home;
let shop;
let client;
let serverErr = '';
const texts = [];  // every result text, searched for secrets at the end

const env = () => envFor(home);

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  for (const part of result.content) texts.push(part.text);
  return result;
}

const auditCommands = () =>
  readFileSync(join(home, '.tarvo/logs/audit.log'), 'utf8').trim().split('\n').map((line) => JSON.parse(line));

before(async () => {
  let baseUrl;
  ({ shop, baseUrl } = await startShop());
  home = homeFor(baseUrl);
  const transport = new StdioClientTransport({ command: TARVO, args: ['mcp'], env: env(), stderr: 'pipe' });
  transport.stderr.on('data', (chunk) => { serverErr += chunk; });
  client = new Client({ name: 'tarvo-sdk-test', version: '1.0.0' });
  await client.connect(transport);
});

after(() => {
  shop?.kill();
  if (home) rmSync(home, { recursive: true, force: true });
});

test('the server offers the newest protocol revision and describes itself', () => {
  assert.equal(client.getServerVersion().name, 'tarvo');
  assert.deepEqual(client.getServerCapabilities().tools, { listChanged: false });
  assert.match(client.getInstructions(), /tarvo login/);
});

test('one tool per command, aliases and password commands left out, every schema compiles', async () => {
  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  console.log(`${tools.length} tools`);
  for (const name of ['search', 'cart_add', 'orders_view', 'payment_confirm', 'pump_advisor', 'account_address_list'])
    assert.ok(names.includes(name), name);
  for (const name of ['login', 'logout', 'refresh', 'account_credentials', 'tui', 'mcp', 'help', 'completion_bash', 'profile',
    'address_list'])
    assert.ok(!names.includes(name), name);
  assert.equal(new Set(names).size, names.length);
  const ajv = new Ajv({ strict: true, allErrors: true });
  for (const tool of tools) {
    const validate = ajv.compile(tool.inputSchema);
    assert.equal(tool.inputSchema.type, 'object', tool.name);
    // Every answer is declared, and the client checks each call's
    // structured content against it.
    ajv.compile(tool.outputSchema);
    assert.equal(tool.outputSchema.type, 'object', tool.name);
    const isWrite = tool.annotations.readOnlyHint === false;
    assert.equal('dry_run' in tool.inputSchema.properties, isWrite, tool.name);
    if (tool.name === 'cart_add') {
      assert.ok(validate({ product_id: 'TM1', qty: 2, dry_run: true }));
      assert.ok(!validate({ qty: 'two' }));
    }
  }
});

test('a read: search answers with the JSON document, as text and as structured content', async () => {
  const result = await call('search', { query: 'pompa' });
  assert.equal(result.isError, false, result.content[0].text);
  assert.ok(result.structuredContent.results.length > 0);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
});

test('a write while signed out fails with the way to sign in', async () => {
  const result = await call('cart_add', { product_id: 'TM279' });
  assert.equal(result.isError, true);
  assert.match(result.content[0].text, /tarvo login/);
});

let productId;

test('signed in at a terminal, the tools use that session', async () => {
  const login = spawnSync(TARVO, ['login', '--password-stdin'], {
    env: env(), input: `${DEMO.email}\n${DEMO.password}\n`, encoding: 'utf8',
  });
  assert.equal(login.status, 0, login.stdout + login.stderr);
  const profile = await call('account_show', {});
  assert.equal(profile.isError, false, profile.content[0].text);
  assert.equal(profile.structuredContent.user.email, DEMO.email);
  const found = await call('search', { query: 'bor' });
  productId = found.structuredContent.results[0].id;
});

const cartLines = async () => {
  const cart = await call('cart_view', {});
  assert.equal(cart.isError, false, cart.content[0].text);
  return cart.structuredContent.items ?? [];
};

test('a write with dry_run changes nothing in the shop', async () => {
  const before = await cartLines();
  const result = await call('cart_add', { product_id: productId, qty: 2, dry_run: true });
  assert.equal(result.isError, false, result.content[0].text);
  assert.equal(result.structuredContent.dry_run, true);
  assert.equal(result.structuredContent.endpoint, 'cart/add.php');
  assert.deepEqual(await cartLines(), before);
});

test('the same write for real changes the cart', async () => {
  const result = await call('cart_add', { product_id: productId, qty: 2 });
  assert.equal(result.isError, false, result.content[0].text);
  const line = (await cartLines()).find((item) => item.product_id === productId);
  assert.ok(line && line.qty >= 2, JSON.stringify(line));
});

test('a missing argument is an error naming it, and nothing is sent', async () => {
  const sentBefore = auditCommands().length;
  const result = await call('cart_add', { qty: 1 });
  assert.equal(result.isError, true);
  assert.match(result.content[0].text, /product_id/);
  assert.equal(auditCommands().length, sentBefore);
});

test('the pump advisor takes its six answers as named fields', async () => {
  const result = await call('pump_advisor', {
    source_type: 'sumur_bor', water_depth_bucket: '8_9m', building_need: 'rumah_2lt_2_3km',
    head_height_bucket: '6_10m', power_capacity: '900', priority: 'awet',
  });
  assert.equal(result.isError, false, result.content[0].text);
  assert.equal(result.structuredContent.ok, true);
  assert.ok(result.structuredContent.main_recommendation.title);
  const wrong = await call('pump_advisor', { source_type: 'sungai' });
  assert.equal(wrong.isError, true);
  assert.match(wrong.content[0].text, /source_type/);
});

test('a payment confirmation: a refused amount, then an accepted one', async () => {
  const orders = await call('orders_list', { status: 'O' });
  assert.equal(orders.isError, false, orders.content[0].text);
  const { noinv } = orders.structuredContent.orders[0];
  const order = await call('orders_view', { noinv });
  const total = order.structuredContent.order.grand_total;
  const confirmation = { noinv, sender_name: 'Budi', sender_bank: 'BCA', ...SHOP_ACCOUNT };
  const refused = await call('payment_confirm', { ...confirmation, amount: 1 });
  assert.equal(refused.isError, true);
  assert.match(refused.content[0].text, /less than the invoice total/);
  const accepted = await call('payment_confirm', { ...confirmation, amount: total });
  assert.equal(accepted.isError, false, accepted.content[0].text);
  assert.match(accepted.structuredContent.confirmation_id, /\S/);
});

test('the audit log shows each call as a run of its command, telemetry on the mcp channel', () => {
  const entries = auditCommands();
  const count = (command, where = () => true) => entries.filter((e) => e.command === command && where(e)).length;
  assert.ok(count('tarvo search') >= 2);
  assert.equal(count('tarvo cart add', (e) => e.simulated), 1);
  assert.equal(count('tarvo cart add', (e) => !e.simulated && e.success), 1);
  assert.equal(count('tarvo pump advisor'), 1);
  assert.equal(count('tarvo payment confirm'), 2);
  const requests = readFileSync(join(home, '.tarvo/logs/telemetry.log'), 'utf8').trim().split('\n')
    .map((line) => JSON.parse(line))
    .filter((event) => event.event_name === 'api_request' && event.data.command !== 'tarvo login');
  assert.ok(requests.length > 0);
  for (const event of requests) assert.equal(event.data.channel, 'mcp', JSON.stringify(event));
});

test('no secret leaves the server, and it ends when its input does', async () => {
  const config = JSON.parse(readFileSync(join(home, '.tarvo/config.json'), 'utf8'));
  for (const secret of [config.token, config.refresh_token, DEMO.password]) {
    assert.ok(secret);
    for (const text of [...texts, serverErr]) assert.ok(!text.includes(secret), 'a secret in the output');
  }
  const started = Date.now();
  await client.close();
  assert.ok(Date.now() - started < 1500, 'the server left by itself, before the client had to stop it');
});
