// The operating system and device model that a report names, read from the
// user agent. Desktop webviews give empty values.

export interface DeviceFacts {
  osVersion: string;
  deviceModel: string;
}

export function deviceFacts(userAgent: string, platform = '', touchPoints = 0): DeviceFacts {
  const android = userAgent.match(/Android\s+([\d.]+)(?:;\s*([^;)]+))?/i);
  if (android) {
    let model = (android[2] ?? '').trim();
    if (/^(wv|linux|u|[a-z]{2}[-_][a-z]{2})$/i.test(model)) model = '';
    return { osVersion: `Android ${android[1]}`, deviceModel: model.replace(/\s+Build\/.*$/, '') };
  }
  const windows = userAgent.match(/Windows NT\s+([\d.]+)/);
  if (windows) return { osVersion: `Windows NT ${windows[1]}`, deviceModel: '' };
  const ios = userAgent.match(/(?:iPhone|iPad|iPod).*?OS\s+([\d_]+)/);
  if (ios) return { osVersion: `iOS ${ios[1].replace(/_/g, '.')}`, deviceModel: '' };
  if (platform === 'MacIntel' && touchPoints > 1) return { osVersion: 'iPadOS', deviceModel: '' };
  return { osVersion: '', deviceModel: '' };
}
