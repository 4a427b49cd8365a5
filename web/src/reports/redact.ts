// Addresses in report texts keep their scheme and host only: a stream
// address (with its account and token) never leaves in a report.
const URL_RE = /\b([a-z][a-z0-9+.-]{1,15}):\/\/([^\s/?#"'<>]+)([^\s"'<>]*)/gi;
const TRAILING = /[.,;:!?)\]]+$/;

export function redactUrls(text: string): string {
  return text.replace(URL_RE, (whole: string, scheme: string, authority: string, rest: string) => {
    // Punctuation that ends a sentence is not part of the address.
    const tail = (rest || authority).match(TRAILING)?.[0] ?? '';
    if (rest) rest = rest.slice(0, rest.length - tail.length);
    else authority = authority.slice(0, authority.length - tail.length);
    const host = authority.slice(authority.lastIndexOf('@') + 1);
    if (host === authority && (rest === '' || rest === '/')) return whole;
    return `${scheme}://${host}/…${tail}`;
  });
}
