// The system's opener: web addresses go to the user's browser.
import { invoke } from './index';

export function openUrl(url: string, openWith?: string) {
  return invoke<null>('plugin:opener|open_url', { url, with: openWith });
}
