// The one connection to the broker that served this page: MQTT over websockets on the same host
// and port. It subscribes and never publishes; the broker's ACL refuses it anyway.
import mqtt from 'mqtt';

export function brokerUrl(location) {
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  return `${scheme}://${location.host}/mqtt`;
}

export function connect(store, url) {
  const client = mqtt.connect(url, {
    protocolVersion: 4,
    clean: true,
    clientId: `kestrow-web-${Math.random().toString(16).slice(2, 10)}`,
    keepalive: 10,
    reconnectPeriod: 2000,
    connectTimeout: 5000,
    resubscribe: false, // subscribed again below at every connection
  });
  client.on('connect', () => {
    if (!performance.getEntriesByName('kestrow-connected').length)
      performance.mark('kestrow-connected'); // for the page's own figures
    client.subscribe(store.topics(), { qos: 1 }, (error, granted) => {
      if (error) console.warn(`subscription failed: ${error.message}`);
      for (const g of granted ?? [])
        if (g.qos === 128) console.warn(`the broker refused the subscription to ${g.topic}`);
    });
    store.setConnected(true);
  });
  client.on('close', () => store.setConnected(false));
  client.on('offline', () => store.setConnected(false));
  client.on('error', (error) => console.warn(`broker: ${error.message}`));
  client.on('message', (topic, payload) => {
    try {
      store.handle(topic, payload);
    } catch (error) {
      console.error(`${topic}: ${error}`);
    }
  });
  return client;
}
