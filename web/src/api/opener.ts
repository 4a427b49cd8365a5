// The system's opener: web addresses go to the user's browser.
import { invoke } from './transport';

export function openUrl(url: string, openWith?: string) {
  return invoke<null>('plugin:opener|open_url', { url, with: openWith });
}

export function openPath(path: string, openWith?: string) {
  return invoke<null>('plugin:opener|open_path', { path, with: openWith });
}

export function revealItemInDir(paths: string | string[]) {
  return invoke<null>('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(paths) ? paths : [paths] });
}
