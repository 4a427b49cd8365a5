// A local file as an address the player can load: the native module takes
// addresses only, and recordings are named after channels and programmes
// (blanks, "#", "?" and "%" are common), so each part of the path is
// percent-encoded. An address passes unchanged.
export function fileAddress(path: string): string {
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) return path;
  return `file://${path.split('/').map(encodeURIComponent).join('/')}`;
}
